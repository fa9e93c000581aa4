/*
 * Derives a URL's last path component from its decoded path, and the extension after that
 * component's last dot.
 */
#include "app/FileExtension.h"

namespace FileExtension {

QString fileName(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    // "/a/b/" gives "b"; a bare "/" stays and yields an empty name.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString of(const QUrl &url)
{
    const QString name = fileName(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".bashrc", dot at 0) or no dot at all (-1) gives no extension.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString lowerOf(const QUrl &url)
{
    return of(url).toLower();
}

} // namespace FileExtension
