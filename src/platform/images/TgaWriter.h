#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// A Truevision TGA file: 32-bit BGRA (24-bit BGR without transparency),
// uncompressed, top-left origin.
class TgaWriter {
public:
    static bool write(const QImage &image, QIODevice *device, QString *error);
};
