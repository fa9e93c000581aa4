#include "ImageLoader.h"

#include "platform/common/XmlEntities.h"

#include <QBuffer>
#include <QImageReader>

QImage ImageLoader::fromData(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's SVG reader expands the entities an SVG picture declares while it
    // reads the picture's size: a few kilobytes grow to gigabytes. Such a
    // picture is not decoded, nor a compressed one, whose XML cannot be
    // looked at first.
    const QByteArray format = reader.format();
    if ((format == "svg" || format == "svgz") && (bytes.startsWith("\x1f\x8b") || XmlEntities::declared(bytes)))
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 20000 || size.height() > 20000
        || qint64(size.width()) * size.height() > 100'000'000)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
