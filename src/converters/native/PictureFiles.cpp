#include "converters/native/PictureFiles.h"

#include "platform/images/ImageCodecs.h"
#include "platform/images/JpegScanlineReader.h"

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
    // Decoded by our own reader, within its scan and memory limits: a file
    // past them goes the general way, which refuses it.
    JpegScanlineReader reader;
    if (!reader.open(path, ImageCodecs::maxPixels, nullptr) || reader.exifOrientation() != 1)
        return false;
    // A reduced decode reads all of the compressed data at a fraction of the cost.
    return !reader.decodePicture(QSize(std::max(1, reader.width() / 8), std::max(1, reader.height() / 8)), nullptr)
                .isNull();
}

} // namespace PictureFiles
