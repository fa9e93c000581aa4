#pragma once

#include "app/InstallStep.h"
#include "app/TerminalInstallTracker.h"

#include <QList>
#include <QString>

// The shell script a Terminal install runs. It installs Homebrew when it is
// missing, runs each step, and reports through the tracker's files: the log,
// the status line, the step counter, and on exit the exit status and then
// the done marker (only once the log holds every line).
class TerminalInstallerScript {
public:
    QList<InstallStep> steps;
    bool installHomebrewOnly = false;
    bool includeHomebrewStep = false;
    QString shell = QStringLiteral("/bin/bash");  // the interpreter named on the first line
    QString homebrewInstallScriptURL;

    // The script text; its last line has no line feed.
    QString text(const TerminalInstallTracker &tracker) const;
    // The number of steps counted in progress.txt (at least 1).
    int totalSteps() const;
    // The official Homebrew install command.
    QString homebrewInstallCommand() const;

    // `text` in single quotes for a POSIX shell ('it'\''s').
    static QString shellQuoted(const QString &text);
};
