#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the command line asks of this launch: files to queue (given by the
// desktop's "Open With", a file manager or a terminal), the screenshot
// mode with its appearance, or only the usage or the version printed.
struct LaunchRequest {
    enum class Mode {
        run,      // the window (or the screenshots)
        help,     // "--help", "-h": the usage on standard output
        version,  // "--version", "-v": the version on standard output
    };
    Mode mode = Mode::run;
    // The first option this program does not know, as given ("--x"); the
    // launch then ends with a line that names it, before any window.
    std::optional<QString> unknownOption;
    // The folder after "--render-screenshots", when it has one. Options are
    // read before "--" only: after it every argument is a file.
    std::optional<QString> screenshotFolder;
    // "--appearance light" (only read together with a screenshot folder).
    bool lightAppearance = false;
    // File URLs, in the order given. Paths are made absolute against the
    // working directory; "file:" URLs are kept; URLs of any other scheme
    // ("https://…") are dropped. After "--" every argument is a path.
    QList<QUrl> files;
    // How many of the arguments, the program's own name first, the toolkit
    // may read its options from: those before "--", all when there is none.
    // After "--" every word is a file, whatever it looks like.
    qsizetype toolkitArgumentCount = 0;

    // `arguments` starts with the program, as QCoreApplication::arguments().
    static LaunchRequest parse(const QStringList &arguments, const QString &workingDirectory);
    // The text "--help" prints for the program called `program`.
    static QString usage(const QString &program);
};
