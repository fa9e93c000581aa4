#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// A flat Photoshop document (RGB, 8 bits, PackBits); transparent pictures
// are flattened onto white.
class PsdWriter {
public:
    static bool write(const QImage &image, QIODevice *device, QString *error);
};
