#pragma once

#include "platform/images/JpegScanlineReader.h"

#include <QSize>
#include <QString>

// Converts a JPEG photo to PNG, TIFF or HEIC a band of rows at a time: the
// decoder's rows go straight to the writer (or into the HEIC encoder's own
// planes), so the picture is never held more than once. Handles colour JPEGs
// that need no rotation; anything else is left to the general image path.
class JpegTranscoder {
public:
    enum class Outcome { Converted, InputFailed, OutputFailed };

    // True when `format` (an extension without dot, lower case) is written here.
    static bool writes(const QString &format);

    // Opens `input`; false when it is not a JPEG this class converts.
    bool open(const QString &input, qint64 maxPixels);
    QSize size() const;

    // Writes the picture to `output` (replacing it only when complete) as
    // `format`; `quality` from 0 to 1 applies to HEIC.
    Outcome convert(const QString &output, const QString &format, double quality, QString *error);

private:
    JpegScanlineReader m_reader;
};
