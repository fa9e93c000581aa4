#include "core/ConversionEngine.h"

#include "core/Errors.h"
#include "core/FolderLock.h"
#include "core/FolderTree.h"
#include "core/StagingJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ConversionEngine {

namespace {

QString temporaryName()
{
    return QStringLiteral("Velmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Whether `name` is one temporaryName() made in the temporary folder: a
// private folder or an icon set being drawn (".iconset"), or the lock of
// either (FolderLock). Files with other extensions are named inside private
// folders only. Anything else beginning with "Velmora-" is the user's (a
// "Velmora-<UUID>.docx" they saved there too), or the installer's
// ("Velmora-Install-<UUID>").
bool isTemporaryName(const QByteArray &name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^Velmora-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(?:\\.iconset)?(?:\\.lock)?$"));
    return name.startsWith("Velmora-") && pattern.match(QString::fromLatin1(name)).hasMatch();
}

bool itemExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Names are handled as bytes and folders at any depth, so that whatever an
// engine or an archive left inside can be removed.
void removeItem(const QString &path)
{
    if (!FolderTree::remove(QFile::encodeName(path)) && itemExists(path))
        throw PlatformError(QStringLiteral("“%1” could not be removed.").arg(QFileInfo(path).fileName()));
}

// A symbolic link inside a copied folder is copied as a link, never followed:
// a link to a parent folder would otherwise copy without end.
void copyLink(const QString &source, const QString &destination)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(source).constData(), target.data(), target.size());
    if (length < 0 || ::symlink(target.left(length).constData(), QFile::encodeName(destination).constData()) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("“%1” couldn’t be copied: %2")
                                .arg(QFileInfo(source).fileName(), PlatformError::posix(code).message()),
                            code);
    }
}

void copyItem(const QString &source, const QString &destination)
{
    const QFileInfo info(source);
    if (!info.exists())
        throw PlatformError(QStringLiteral("“%1” couldn’t be copied because there is no such file.").arg(info.fileName()), ENOENT);
    if (info.isDir()) {
        if (!QDir().mkpath(destination))
            throw PlatformError(QStringLiteral("The folder “%1” could not be created.").arg(QFileInfo(destination).fileName()));
        const QDir dir(source);
        for (const QFileInfo &child : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString childDestination = destination + QLatin1Char('/') + child.fileName();
            if (child.isSymLink())
                copyLink(child.filePath(), childDestination);
            else
                copyItem(child.filePath(), childDestination);
        }
        return;
    }
    QFile file(source);
    if (!file.copy(destination))
        throw PlatformError(QStringLiteral("“%1” couldn’t be copied to “%2”: %3")
                                .arg(info.fileName(), QFileInfo(destination).absolutePath(), file.errorString()));
}

} // namespace

QString temporaryFileURL(const QString &extension)
{
    return QDir::temp().filePath(temporaryName() + QLatin1Char('.') + extension);
}

QString temporaryDirectoryURL()
{
    return QDir::temp().filePath(temporaryName());
}

QString makeTemporaryDirectory(const QString &suffix)
{
    const QString path = temporaryDirectoryURL() + suffix;
    QDir().mkpath(QDir::tempPath());
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("The temporary folder “%1” could not be created: %2")
                                .arg(QFileInfo(path).fileName(), PlatformError::posix(code).message()),
                            code);
    }
    return path;
}

void cleanupTemporary(const QStringList &paths)
{
    for (const QString &path : paths) {
        try {
            if (itemExists(path))
                removeItem(path);
        } catch (...) {
        }
    }
}

void removeStaleTemporaryItems()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    QList<QByteArray> stale;
    QList<QByteArray> freedLocks;
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat st;
        // Only the names made here: a user's own "Velmora-Notes" is no
        // leftover, nor are the installer's folders, which belong to a script
        // that may still run in a terminal and keep its log for the user.
        if (!isTemporaryName(name) || ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || st.st_uid != user)
            continue;
        const QByteArray path = folder + '/' + name;
        // Velmora makes folders here, each with its lock beside it, and
        // nothing else: a lock of Velmora's that no running process holds
        // is a killed run's, whatever its age, and goes with its folder. A
        // file, a link, a folder without such a lock or a lock that is not
        // Velmora's may be the user's and stays.
        if (name.endsWith(FolderLock::suffix)) {
            if (FolderLock::stateOf(path) == FolderLock::State::free)
                freedLocks.append(path);
            continue;
        }
        if (S_ISDIR(st.st_mode) && FolderLock::stateOf(path + FolderLock::suffix) == FolderLock::State::free)
            stale.append(path);
    }
    ::closedir(dir);
    for (const QByteArray &path : stale)
        FolderTree::remove(path);
    for (const QByteArray &path : freedLocks)
        ::unlink(path.constData());
    StagingJournal::removeLeftovers();
}

void copyFile(const QString &source, const QString &destination)
{
    if (itemExists(destination))
        removeItem(destination);
    copyItem(source, destination);
}

void replaceItem(const QString &destination, const QString &source)
{
    if (itemExists(destination))
        removeItem(destination);
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return;
    const int code = errno;
    if (code != EXDEV)
        throw PlatformError(QStringLiteral("“%1” couldn’t be moved: %2")
                                .arg(QFileInfo(source).fileName(), PlatformError::posix(code).message()),
                            code);
    // Another file system: copy, then remove the source.
    try {
        copyItem(source, destination);
    } catch (...) {
        cleanupTemporary({destination});
        throw;
    }
    cleanupTemporary({source});
}

} // namespace ConversionEngine
