/*
 * Resolves the application's helper and resource folders relative to the running executable's
 * folder.
 */
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the executable is found through the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString helperDirectory()
{
    const QString overridden = qEnvironmentVariable("VELMORA_HELPER_DIR");
    // An empty value counts as unset.
    if (!overridden.isEmpty())
        return overridden;
    return QDir::cleanPath(executableDirectory() + QStringLiteral("/../libexec/velmora"));
}

QString resourceDirectory()
{
    return QDir::cleanPath(executableDirectory() + QStringLiteral("/../share/velmora"));
}

} // namespace AppPaths
