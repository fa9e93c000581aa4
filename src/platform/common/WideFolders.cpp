#include "WideFolders.h"

#include <QDir>
#include <QFileInfo>

bool WideFolders::isTooWide(const QString &canonicalFolder)
{
    // A home folder that does not exist holds nothing, but still names the
    // folders that would hold it.
    const QString homePath = QDir::homePath();
    const QString canonicalHome = QFileInfo(homePath).canonicalFilePath();
    const QString home = canonicalHome.isEmpty() ? QDir::cleanPath(homePath) : canonicalHome;
    return isBelow(home, canonicalFolder) || canonicalFolder == QFileInfo(QDir::tempPath()).canonicalFilePath();
}

bool WideFolders::isBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
