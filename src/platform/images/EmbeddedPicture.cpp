#include "platform/images/EmbeddedPicture.h"

#include "platform/images/JpegScans.h"
#include "platform/images/RasterFormats.h"

#include <QBuffer>
#include <QImageReader>

namespace EmbeddedPicture {

namespace {

constexpr int largestSide = 20'000;
constexpr qint64 largestPixels = 100'000'000;

} // namespace

std::optional<QImage> decodeRaster(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = RasterFormats::sniff(&buffer);
    if (format.isEmpty())
        return std::nullopt;
    return decode(bytes, format);
}

QImage decode(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "jpeg" && !JpegScans::withinLimit(bytes, nullptr))
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > largestSide || size.height() > largestSide
        || qint64(size.width()) * size.height() > largestPixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace EmbeddedPicture
