#include "core/ConversionEngine.h"

#include "core/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace ConversionEngine {

namespace {

QString temporaryName()
{
    return QStringLiteral("Velmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool itemExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeItem(const QString &path)
{
    const QFileInfo info(path);
    bool removed = false;
    if (info.isDir() && !info.isSymLink())
        removed = QDir(path).removeRecursively();
    else
        removed = QFile::remove(path) || ::unlink(QFile::encodeName(path).constData()) == 0;
    if (!removed && itemExists(path))
        throw PlatformError(QStringLiteral("“%1” could not be removed.").arg(info.fileName()));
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

QString makeTemporaryDirectory()
{
    const QString path = temporaryDirectoryURL();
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
