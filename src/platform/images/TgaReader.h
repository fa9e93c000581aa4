#pragma once

#include <QImage>
#include <QString>

// Truevision TGA pictures: true-colour (16, 24, 32 bits) and grayscale,
// uncompressed or run-length encoded, any origin.
class TgaReader {
public:
    static QImage read(const QString &path, qint64 maxPixels, QString *error);
};
