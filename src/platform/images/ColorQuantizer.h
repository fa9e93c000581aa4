#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <vector>

// Reduces a picture to a palette of at most 256 colours: the exact colours
// when there are few enough, otherwise a median-cut palette, mapped with
// optional Floyd–Steinberg dithering. Pixels with alpha below 128 count as
// transparent and get their own index.
class ColorQuantizer {
public:
    struct Result {
        QList<QRgb> palette;        // opaque colours, then the transparent entry if any
        int transparentIndex = -1;  // -1 when no pixel is transparent
        std::vector<uchar> indexes; // one per pixel, row by row
    };

    static Result quantize(const QImage &image, bool dither);
};
