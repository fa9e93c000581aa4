/*
 * Gives the document writers a document's pictures: find() returns a stored QImage or decodes
 * stored bytes through ImageLoader, and png() encodes an image as PNG bytes in an in-memory
 * buffer.
 */
#include "DocumentImages.h"

#include "platform/images/ImageLoader.h"

#include <QBuffer>
#include <QTextDocument>
#include <QUrl>

QImage DocumentImages::find(const QTextDocument &doc, const QString &name)
{
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QImage image = res.value<QImage>();
    if (image.isNull() && res.canConvert<QByteArray>())
        image = ImageLoader::fromData(res.toByteArray());
    return image;
}

QByteArray DocumentImages::png(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
