#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes an embedded document image, refusing images whose declared
// dimensions are implausibly large before any pixel memory is allocated.
// Only plain raster decoders read it; a drawing is read only when the
// document declares it as SVG (`declaredType`: a MIME type or a file name),
// and then without anything it links to.
class ImageLoader
{
public:
    static QImage fromData(const QByteArray &bytes, const QString &declaredType = {});
};
