#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// A one-page PDF whose page has the picture's size (one pixel = one point)
// and shows the picture filling it.
class PdfImageWriter {
public:
    static bool write(const QImage &image, QIODevice *device, QString *error);
};
