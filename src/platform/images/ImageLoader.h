#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decodes an embedded document image, refusing images whose declared
// dimensions are implausibly large before any pixel memory is allocated.
// Only plain raster decoders read it; a drawing is read only when the
// document declares it as SVG (`declaredType`: a MIME type or a file name),
// and then without anything it links to. A JPEG is decoded at the smallest
// scale that still covers `shownAt` (a side of 0 is not bounded), when given.
class ImageLoader
{
public:
    static QImage fromData(const QByteArray &bytes, const QString &declaredType = {}, QSize shownAt = {});
};
