/*
 * Gathers the three folders where the running program's resources are searched for. Either
 * resources folder is left out when it does not exist.
 */
#include "core/catalog/ResourceLocations.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

std::optional<QString> existingFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return path;
    return std::nullopt;
}

// The resources folder that belongs to the binary holding this code.
std::optional<QString> resourcesFolderOfThisCode()
{
    Dl_info info{};
    // dladdr on this function names the binary that holds it. For /opt/x/bin/app the folder
    // checked is /opt/x/share/velmora.
    if (dladdr(reinterpret_cast<const void *>(&resourcesFolderOfThisCode), &info) == 0 || !info.dli_fname)
        return std::nullopt;
    // The path is resolved through links, so the share folder is the one beside the real binary.
    const QString binary = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    if (binary.isEmpty())
        return std::nullopt;
    return existingFolder(QDir::cleanPath(QFileInfo(binary).absolutePath() + QStringLiteral("/../share/velmora")));
}

} // namespace

ResourceLocations ResourceLocations::standard()
{
    return ResourceLocations{existingFolder(AppPaths::resourceDirectory()), AppPaths::executableDirectory(),
                             resourcesFolderOfThisCode()};
}
