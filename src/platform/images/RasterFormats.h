#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Which of Qt's decoders may read a picture. Left to itself, Qt picks the
// decoder by content, and its SVG decoder loads any file an <image> names:
// a drawing behind a photo's name would pull the user's own pictures into
// the output. Only plain raster formats, which name no other file, are
// chosen here.
namespace RasterFormats {

// True for the formats whose decoders read nothing but the picture's bytes.
bool isRaster(const QByteArray &format);

// The raster format a file name's extension (or a MIME type) claims, or empty.
QByteArray claimedBy(const QString &nameOrType);

// The raster format of the content at `device` (its position is kept):
// the common signatures first, then Qt's own guess when that is a raster
// format. Empty for anything else, drawings included.
QByteArray sniff(QIODevice *device);

// The decoder for a picture that claims `nameOrType`: its content's raster
// format, else the claimed raster format (whose decoder then says what is
// wrong), else empty.
QByteArray decoderFor(QIODevice *device, const QString &nameOrType);

} // namespace RasterFormats
