/*
 * Checks shared by the stand-alone picture readers: opening a file read-only, a pixel limit on
 * declared sizes, and allocating the target image. Each returns failure and writes its message
 * through report, which does nothing when error is null.
 */
#include "PictureChecks.h"

#include <QFile>

namespace {

void report(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace

bool PictureChecks::open(QFile &file, QString *error)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    report(error, QStringLiteral("The file could not be opened: %1").arg(file.errorString()));
    return false;
}

bool PictureChecks::withinLimit(qint64 width, qint64 height, qint64 maxPixels, QString *error)
{
    // Zero or negative sizes fail with the same message; the product is computed in 64 bits.
    if (width > 0 && height > 0 && width * height <= maxPixels)
        return true;
    report(error, QStringLiteral("The picture declares %1 × %2 pixels, more than this program decodes.")
                      .arg(width)
                      .arg(height));
    return false;
}

QImage PictureChecks::allocate(int width, int height, QImage::Format format, QString *error)
{
    QImage image(width, height, format);
    if (image.isNull())
        report(error, QStringLiteral("Not enough memory for the picture."));
    return image;
}
