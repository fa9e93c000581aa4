#pragma once

#include <QImage>
#include <QString>

// The flattened (composite) picture of a Photoshop file: grayscale, RGB or
// CMYK, 8 or 16 bits, uncompressed or PackBits. The fourth channel of an RGB
// file (second of a grayscale one) is its transparency.
class PsdReader {
public:
    static QImage read(const QString &path, qint64 maxPixels, QString *error);
};
