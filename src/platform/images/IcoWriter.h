#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QIODevice;

// A Windows icon file holding the given pictures (each at most 256 pixels
// square) in the given order: 256-pixel pictures as PNG, smaller ones as
// 32-bit bitmaps with their transparency.
class IcoWriter {
public:
    static bool write(const QList<QImage> &pictures, QIODevice *device, QString *error);
};
