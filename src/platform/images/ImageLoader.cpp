#include "ImageLoader.h"

#include <QBuffer>
#include <QImageReader>

QImage ImageLoader::fromData(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 20000 || size.height() > 20000
        || qint64(size.width()) * size.height() > 100'000'000)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
