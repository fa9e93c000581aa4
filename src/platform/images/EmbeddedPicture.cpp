/*
 * Decodes pictures embedded in documents under fixed size limits. decodeRaster first sniffs the
 * bytes for a raster format and returns nothing when there is none; decode then sends JPEG to
 * JpegScanlineReader and every other format to a QImageReader fixed to that format. Both paths
 * check the declared size with withinSides before any pixels are decoded.
 */
#include "platform/images/EmbeddedPicture.h"

#include "platform/images/JpegScanlineReader.h"
#include "platform/images/QtReaderLimit.h"
#include "platform/images/RasterFormats.h"

#include <QBuffer>
#include <QImageReader>

namespace EmbeddedPicture {

namespace {

constexpr int largestSide = 20'000;
constexpr qint64 largestPixels = 100'000'000;

bool withinSides(QSize size)
{
    // For example, 20,000 × 5,000 (100 megapixels) passes, 20,000 × 6,000 fails the pixel limit,
    // and an unknown size fails isValid.
    return size.isValid() && size.width() <= largestSide && size.height() <= largestSide
           && qint64(size.width()) * size.height() <= largestPixels;
}

// JPEG goes to our own decoder, whose scan and memory limits hold inside
// the decoding itself, at the scale it is shown at.
QImage decodeJpeg(const QByteArray &bytes, QSize shownAt)
{
    JpegScanlineReader reader;
    // The pixel limit is passed to open, and the declared sides are checked once the header is
    // read.
    if (!reader.open(bytes, largestPixels, nullptr) || !withinSides(QSize(reader.width(), reader.height())))
        return {};
    return reader.decodePicture(shownAt, nullptr);
}

} // namespace

std::optional<QImage> decodeRaster(const QByteArray &bytes, QSize shownAt)
{
    // QBuffer needs a non-const QByteArray, so it reads from a copy of the const input.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = RasterFormats::sniff(&buffer);
    if (format.isEmpty())
        return std::nullopt;
    return decode(bytes, format, shownAt);
}

QImage decode(const QByteArray &bytes, const QByteArray &format, QSize shownAt)
{
    if (format == "jpeg")
        return decodeJpeg(bytes, shownAt);
    QtReaderLimit::apply();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Without this, the reader could pick a different decoder from the content, bypassing the
    // format already chosen.
    reader.setAutoDetectImageFormat(false);
    // The size is read from the header, before read() allocates the image.
    if (!withinSides(reader.size()))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace EmbeddedPicture
