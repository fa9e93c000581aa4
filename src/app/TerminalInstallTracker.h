#pragma once

#include <QString>

// The folder of one Terminal install and the files in it: the script the
// model writes and the status files the script keeps up to date.
struct TerminalInstallTracker {
    QString folder;
    QString scriptPath;    // install.sh
    QString logPath;       // install.log: everything the script prints
    QString statusPath;    // status.txt: the latest status line
    QString progressPath;  // progress.txt: "<step>/<total>"
    QString donePath;      // done: written last, once the script has ended
    QString exitPath;      // exit-code.txt: the script's exit status
    QString pipePath;      // install.pipe: carries the output to the log
    QString terminalOutputPath;  // terminal.log: what the terminal program itself printed
    // started: made once, by whichever comes first: the script as it starts,
    // or Velmora as it stops waiting for the script (which then installs
    // nothing and says so).
    QString startPath;

    // The locations inside `folder`; creates nothing.
    static TerminalInstallTracker inFolder(const QString &folder);
    // Makes a new folder "Velmora-Install-<UUID>" inside `temporaryDirectory`,
    // private to this user (mode 0700) and never one that already exists.
    // Throws PlatformError.
    static TerminalInstallTracker create(const QString &temporaryDirectory);

    // Makes sure the script installs nothing from now on when it has not
    // started yet. False when it has started (it runs, or has run).
    bool disarm() const;
};
