#include "shell/LaunchRequest.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString screenshotFlag = QStringLiteral("--render-screenshots");
const QString appearanceFlag = QStringLiteral("--appearance");

// "scheme:" followed by "//": a URL rather than a path with a colon in it.
bool looksLikeUrl(const QString &argument)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // Most arguments are plain paths: the pattern runs only where it may match.
    return argument.contains(QLatin1String("://")) && pattern.match(argument).hasMatch();
}

} // namespace

std::optional<QString> LaunchRequest::value(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

LaunchRequest LaunchRequest::parse(const QStringList &arguments, const QString &workingDirectory)
{
    LaunchRequest request;
    request.screenshotFolder = value(arguments, screenshotFlag);
    if (request.screenshotFolder)
        request.lightAppearance = value(arguments, appearanceFlag) == QLatin1String("light");

    const QDir base(workingDirectory);
    bool onlyPaths = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!onlyPaths) {
            if (argument == QLatin1String("--")) {
                onlyPaths = true;
                continue;
            }
            if (argument == screenshotFlag || argument == appearanceFlag) {
                ++i;  // its value is no file
                continue;
            }
            if (argument.startsWith(u'-'))
                continue;
            if (looksLikeUrl(argument) || argument.startsWith(QLatin1String("file:"))) {
                const QUrl url(argument);
                if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                    request.files.append(QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())));
                continue;
            }
        }
        if (!argument.isEmpty())
            request.files.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))));
    }
    return request;
}
