#include "ImageLoader.h"

#include "platform/images/JpegScans.h"
#include "platform/images/RasterFormats.h"
#include "platform/images/SvgConfinement.h"

#include <QBuffer>
#include <QImageReader>

namespace {

QImage decode(QByteArray bytes, const QByteArray &format)
{
    if (format == "jpeg" && !JpegScans::withinLimit(bytes, nullptr))
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 20000 || size.height() > 20000
        || qint64(size.width()) * size.height() > 100'000'000)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

QImage ImageLoader::fromData(const QByteArray &bytes, const QString &declaredType)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = RasterFormats::sniff(&buffer);
    buffer.close();
    if (!format.isEmpty())
        return decode(bytes, format);
    if (!SvgConfinement::declaresSvg(declaredType))
        return {};
    const std::optional<QByteArray> drawing = SvgConfinement::confine(bytes);
    return drawing ? decode(*drawing, "svg") : QImage();
}
