#pragma once

#include <QByteArray>
#include <QImage>

// Decodes an embedded document image, refusing images whose declared
// dimensions are implausibly large before any pixel memory is allocated.
class ImageLoader
{
public:
    static QImage fromData(const QByteArray &bytes);
};
