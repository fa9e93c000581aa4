#include "converters/native/PictureFiles.h"

#include "platform/images/ImageCodecs.h"
#include "platform/images/JpegScans.h"

#include <QImageReader>

#include <algorithm>

namespace PictureFiles {

std::optional<QImage> readFirst(const QString &path)
{
    QImage image = ImageCodecs::readImage(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool isPlainJpeg(const QString &path)
{
    // A file of too many scans goes the general way, which refuses it.
    if (!JpegScans::fileWithinLimit(path, nullptr))
        return false;
    QImageReader reader(path, "jpeg");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead() || reader.transformation() != QImageIOHandler::TransformationNone)
        return false;
    const QSize size = reader.size();
    if (size.isEmpty())
        return false;
    // A reduced decode reads all of the compressed data at a fraction of the cost.
    reader.setScaledSize(QSize(std::max(1, size.width() / 8), std::max(1, size.height() / 8)));
    return !reader.read().isNull();
}

} // namespace PictureFiles
