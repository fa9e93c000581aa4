/*
 * Supports writing an output under a hidden UUID name and moving it into place without replacing
 * anything. The final name is trimmed to the folder's byte limit, and a name clash is returned as
 * false. Paths pass through QFile::encodeName before every POSIX call.
 */
#include "core/OutputFiles.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFiles {

void removeExisting(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return;
    const bool removed = S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : ::unlink(native.constData()) == 0;
    // lstat does not follow links, so a link itself is unlinked; the second lstat confirms the
    // item is gone, and any survivor raises the error.
    if (!removed || ::lstat(native.constData(), &st) == 0)
        throw PlatformError(QStringLiteral("“%1” could not be removed.").arg(QFileInfo(path).fileName()));
}

QString fittedName(const QString &folder, const QString &stem, const QString &tail)
{
    const long reported = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    const qsizetype limit = reported > 0 ? qsizetype(reported) : qsizetype(NAME_MAX);
    const qsizetype room = limit - QFile::encodeName(tail).size();
    // With limit 255 and tail "-converted.pdf" (14 bytes), room is 241: a stem of up to 241 bytes
    // is kept whole, and a tail that fills the limit alone leaves the name unfitted.
    if (QFile::encodeName(stem).size() <= room || room <= 0)
        return stem + tail;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = 0;
    // Keeps the longest prefix, ending on a grapheme boundary, whose encoded bytes fit in room, so
    // no multi-byte or combined character is cut.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (QFile::encodeName(stem.left(next)).size() > room)
            break;
        kept = next;
    }
    return stem.left(kept) + tail;
}

QString stagingPath(const QString &folder, const QString &extension)
{
    return QDir(folder).filePath(QStringLiteral(".Velmora-")
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.')
                                 + extension);
}

bool moveWithoutReplacing(const QString &source, const QString &destination)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the flag: a hard link is just as exclusive
        // for a file; a folder (a document package) is moved after a check.
        struct stat st;
        if (::lstat(from.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            // link fails with EEXIST when the name is taken; on success the source name is
            // dropped.
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                return true;
            }
            code = errno;
        }
        if (code != EEXIST) {
            if (::lstat(to.constData(), &st) == 0)
                return false;
            if (std::rename(from.constData(), to.constData()) == 0)
                return true;
            code = errno;
        }
    }
    if (code == EEXIST)
        return false;
    throw PlatformError(QStringLiteral("“%1” couldn’t be moved into place: %2")
                            .arg(QFileInfo(destination).fileName(), PlatformError::posix(code).message()),
                        code);
}

} // namespace OutputFiles
