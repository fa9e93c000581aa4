#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// A picture held inside a document (an <img> of a page, an <image> of a
// drawing), decoded within the limits every such picture keeps: a declared
// size of at most 20,000 pixels a side and 100 megapixels, checked before
// any pixel memory is allocated, and a JPEG's scans within JpegScans' limits.
namespace EmbeddedPicture {

// The picture `bytes` hold when they are in a plain raster format (see
// RasterFormats): a null image when it cannot be read or is beyond the
// limits; nothing when the bytes are in no raster format.
std::optional<QImage> decodeRaster(const QByteArray &bytes);

// The picture `bytes` hold in `format`, read by that decoder only; a null
// image when it cannot be read or is beyond the limits.
QImage decode(const QByteArray &bytes, const QByteArray &format);

} // namespace EmbeddedPicture
