/*
 * Reads images through QImageReader with the file's orientation transform applied. Writing is
 * refused for every format, with an error naming the upper-cased format.
 */
#include "platform/ImageCodecs.h"

#include <QImageReader>

namespace ImageCodecs {

QImage readImage(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

// Returns at most one image, the one readImage decodes, or an empty list when reading fails.
QList<QImage> readAllImages(const QString &path, QString *error)
{
    QImage image = readImage(path, error);
    if (image.isNull())
        return {};
    return {image};
}

bool canWrite(const QString &)
{
    return false;
}

bool writeImage(const QImage &, const QString &, const QString &format, double, QString *error)
{
    if (error)
        *error = QStringLiteral("Writing %1 is not available yet.").arg(format.toUpper());
    return false;
}

} // namespace ImageCodecs
