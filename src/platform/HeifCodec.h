#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// HEIC and AVIF pictures through libheif.
class HeifCodec {
public:
    enum class Compression { HEVC, AV1 };

    // True when the first bytes of a file look like a HEIF/AVIF container.
    static bool looksLikeHeif(const QByteArray &head);

    // Decodes the primary picture (its rotation and mirroring applied) after
    // checking its declared size against `maxPixels`.
    static QImage read(const QString &path, qint64 maxPixels, QString *error);

    // Encodes `image` (alpha kept) with `quality` from 0 to 1.
    static bool write(const QImage &image, QIODevice *device, Compression compression, double quality,
                      QString *error);
};
