#include "core/OutputFiles.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (!removed || ::lstat(native.constData(), &st) == 0)
        throw PlatformError(QStringLiteral("“%1” could not be removed.").arg(QFileInfo(path).fileName()));
}

} // namespace OutputFiles
