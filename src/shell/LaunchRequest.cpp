#include "shell/LaunchRequest.h"

#include "core/SlicedLoop.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

const QString screenshotFlag = QStringLiteral("--render-screenshots");
const QString appearanceFlag = QStringLiteral("--appearance");

// Qt's own options, read by QApplication and its X11 platform itself: known
// here, never files. We read the raw command line, before Qt takes them out.
bool isToolkitOption(const QString &argument, bool *takesValue)
{
    static const QStringList withValue{
        QStringLiteral("-platform"),     QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),       QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowicon"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-style"),              QStringLiteral("-stylesheet"),
        QStringLiteral("-session"),      QStringLiteral("-qmljsdebugger"),
        // X11's
        QStringLiteral("-display"),      QStringLiteral("-geometry"),           QStringLiteral("-title"),
        QStringLiteral("-icon"),         QStringLiteral("-name"),               QStringLiteral("-visual")};
    static const QStringList alone{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                   QStringLiteral("-testability"), QStringLiteral("-qdevel"),
                                   QStringLiteral("-qdebug"), QStringLiteral("-nograb"),
                                   QStringLiteral("-dograb"), QStringLiteral("-sync")};
    // Those Qt also takes as one argument, "-style=Fusion".
    static const QStringList withValueAfterEquals{QStringLiteral("-style="), QStringLiteral("-stylesheet="),
                                                  QStringLiteral("-qmljsdebugger=")};
    // Qt takes each with one dash or two.
    const QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
    *takesValue = withValue.contains(name);
    if (*takesValue || alone.contains(name))
        return true;
    return std::any_of(withValueAfterEquals.begin(), withValueAfterEquals.end(),
                       [&name](const QString &prefix) { return name.startsWith(prefix); });
}

// "scheme:" followed by "//": a URL rather than a path with a colon in it.
bool looksLikeUrl(const QString &argument)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // Most arguments are plain paths: the pattern runs only where it may match.
    return argument.contains(QLatin1String("://")) && pattern.match(argument).hasMatch();
}

} // namespace

QString LaunchRequest::usage(const QString &program)
{
    return QStringLiteral("Usage: %1 [OPTION]... [--] [FILE]...\n"
                          "Convert files on this computer; the files given are added to the queue.\n"
                          "\n"
                          "  --render-screenshots FOLDER  render the window's screenshots into FOLDER and quit\n"
                          "  --appearance light|dark      the appearance of the screenshots (dark by default)\n"
                          "  -h, --help                   show this help and quit\n"
                          "  -v, --version                show the version and quit\n"
                          "  --                           every later argument is a file, even one starting with '-'\n")
        .arg(program);
}

LaunchRequest LaunchRequest::parse(const QStringList &arguments, const QString &workingDirectory)
{
    LaunchRequest request;
    request.toolkitArgumentCount = arguments.size();
    // The first value of each option, read before "--" only.
    std::optional<QString> appearance;

    // Which arguments name files, and how: a quick pass in order ...
    struct Named {
        qsizetype at;
        bool isUrl;
    };
    std::vector<Named> named;
    bool onlyPaths = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!onlyPaths) {
            if (argument == QLatin1String("--")) {
                onlyPaths = true;
                request.toolkitArgumentCount = i;
                continue;
            }
            if (argument == screenshotFlag || argument == appearanceFlag) {
                std::optional<QString> &value = argument == screenshotFlag ? request.screenshotFolder : appearance;
                if (!value && i + 1 < arguments.size())
                    value = arguments.at(i + 1);
                ++i;  // its value is no file
                continue;
            }
            if (argument.startsWith(u'-')) {
                bool takesValue = false;
                if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                    if (request.mode == Mode::run)
                        request.mode = Mode::help;
                } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
                    if (request.mode == Mode::run)
                        request.mode = Mode::version;
                } else if (isToolkitOption(argument, &takesValue)) {
                    i += takesValue ? 1 : 0;
                } else if (!request.unknownOption) {
                    request.unknownOption = argument;
                }
                continue;
            }
            if (looksLikeUrl(argument) || argument.startsWith(QLatin1String("file:"))) {
                named.push_back({i, true});
                continue;
            }
        }
        if (!argument.isEmpty())
            named.push_back({i, false});
    }

    if (request.screenshotFolder)
        request.lightAppearance = appearance == QLatin1String("light");

    // ... then their URLs, side by side for the thousands of files a shell
    // pattern can give. URLs of other schemes stay empty and are dropped.
    const QString base = QDir(workingDirectory).absolutePath();
    QList<QUrl> files(qsizetype(named.size()));
    QUrl *file = files.data();
    SlicedLoop::run(files.size(), 2048, [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) {
            const QString &argument = arguments.at(named[size_t(k)].at);
            if (named[size_t(k)].isUrl) {
                const QUrl url(argument);
                if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                    file[k] = QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
            } else {
                const QString path = QDir::isAbsolutePath(argument) ? argument : base + u'/' + argument;
                file[k] = QUrl::fromLocalFile(QDir::cleanPath(path));
            }
        }
    });
    files.removeIf([](const QUrl &url) { return url.isEmpty(); });
    request.files = std::move(files);
    return request;
}
