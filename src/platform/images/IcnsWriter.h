#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

class QIODevice;

// An Apple icon file (ICNS) made of PNG-encoded elements.
class IcnsWriter {
public:
    struct Element {
        QByteArray type; // four-character element type, e.g. "ic08"
        QByteArray data; // PNG bytes
    };

    // The element type of an icon of `baseSize` points drawn at `scale` 1 or
    // 2 (the iconset names "icon_<S>x<S>.png" and "icon_<S>x<S>@2x.png");
    // empty when ICNS has no element for it.
    static QByteArray elementType(int baseSize, int scale);

    static bool write(const QList<Element> &elements, QIODevice *device, QString *error);

    // Square pictures of 16, 32, 64, 128, 256, 512 or 1024 pixels, one
    // element each (other sizes are an error).
    static bool write(const QList<QImage> &pictures, QIODevice *device, QString *error);
};
