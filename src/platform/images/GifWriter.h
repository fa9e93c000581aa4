#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// A single-frame GIF through giflib, reduced to 256 colours with
// ColorQuantizer (dithered), transparency kept as one palette entry.
class GifWriter {
public:
    static bool write(const QImage &image, QIODevice *device, QString *error);
};
