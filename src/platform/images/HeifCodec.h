#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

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

    // How the pixels handed to writePlanes are laid out: interleaved 8-bit RGB
    // or RGBA, or three 8-bit planes of full-range BT.601 YCbCr with chroma
    // halved in both directions.
    enum class Layout { RGB, RGBA, YCbCr420 };
    // Fills the encoder's planes in place: one plane for RGB and RGBA, three
    // (Y, Cb, Cr) for YCbCr420. False (and `error`) stops the encoding.
    using PlaneFiller = std::function<bool(uint8_t *const planes[3], const int strides[3], QString *error)>;
    // Encodes a `width` × `height` picture whose pixels `fill` writes straight
    // into the encoder's input, so that no other copy of them is needed.
    static bool writePlanes(int width, int height, Layout layout, const PlaneFiller &fill, QIODevice *device,
                            Compression compression, double quality, QString *error);
};
