#pragma once

#include <QImage>
#include <QString>

// Camera RAW pictures (arw, cr2, cr3, dng, nef, orf, raf, raw, rw2, sr2)
// developed to 8-bit sRGB through LibRaw, with the camera's orientation.
class RawDecoder {
public:
    static QImage read(const QString &path, qint64 maxPixels, QString *error);
};
