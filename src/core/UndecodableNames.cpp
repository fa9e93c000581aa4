/*
 * Refuses a path that contains U+FFFD only when it names nothing on disk. The refusal names the
 * innermost part of the path that holds the character.
 */
#include "core/UndecodableNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace UndecodableNames {

std::optional<QString> refusal(const QString &path)
{
    constexpr QChar replacement(0xFFFD);
    if (!path.contains(replacement))
        return std::nullopt;
    struct stat st;
    // lstat rather than stat: a dangling symbolic link whose name really holds U+FFFD still counts
    // as existing, so it is not refused.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    if (name.contains(replacement))
        return QStringLiteral("“%1” was not converted: its name is not valid UTF-8 text. Rename the file and try "
                              "again.")
            .arg(name);
    const QStringList folders = QFileInfo(clean).path().split(QLatin1Char('/'));
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        if (folder->contains(replacement))
            return QStringLiteral("“%1” was not converted: the name of its folder “%2” is not valid UTF-8 text. "
                                  "Rename the folder and try again.")
                .arg(name, *folder);
    }
    return std::nullopt;
}

} // namespace UndecodableNames
