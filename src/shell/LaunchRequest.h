#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the command line asks of this launch: files to queue (given by the
// desktop's "Open With", a file manager or a terminal) and the screenshot
// mode with its appearance.
struct LaunchRequest {
    // The folder after "--render-screenshots", when it has one.
    std::optional<QString> screenshotFolder;
    // "--appearance light" (only read together with a screenshot folder).
    bool lightAppearance = false;
    // File URLs, in the order given. Paths are made absolute against the
    // working directory; "file:" URLs are kept; URLs of any other scheme
    // ("https://…") and unknown options are dropped. After "--" every
    // argument is a path.
    QList<QUrl> files;

    // `arguments` starts with the program, as QCoreApplication::arguments().
    static LaunchRequest parse(const QStringList &arguments, const QString &workingDirectory);
    // The argument after the first one equal to `flag`; none when the flag is
    // missing or last.
    static std::optional<QString> value(const QStringList &arguments, const QString &flag);
};
