#pragma once

#include <QImage>
#include <QString>

class QFile;

// The checks the stand-alone picture readers share, each reporting its
// failure through `error` (which may be null).
class PictureChecks
{
public:
    static bool open(QFile &file, QString *error);
    // A picture must have pixels and at most `maxPixels` of them.
    static bool withinLimit(qint64 width, qint64 height, qint64 maxPixels, QString *error);
    // A null image when the memory for it cannot be had.
    static QImage allocate(int width, int height, QImage::Format format, QString *error);
};
