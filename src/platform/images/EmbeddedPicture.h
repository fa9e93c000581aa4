#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// A picture held inside a document (an <img> of a page, an <image> of a
// drawing), decoded within the limits every such picture keeps: a declared
// size of at most 20,000 pixels a side and 100 megapixels, checked before
// any pixel memory is allocated. A JPEG is decoded by JpegScanlineReader,
// within its scan limits and with its buffers and the picture together in
// the memory of 100 megapixels, whatever the process decoded before.
namespace EmbeddedPicture {

// The picture `bytes` hold when they are in a plain raster format (see
// RasterFormats): a null image when it cannot be read or is beyond the
// limits; nothing when the bytes are in no raster format. A JPEG is decoded
// at the smallest scale that still covers `shownAt`, when that is given.
std::optional<QImage> decodeRaster(const QByteArray &bytes, QSize shownAt = {});

// The picture `bytes` hold in `format`, read by that decoder only; a null
// image when it cannot be read or is beyond the limits.
QImage decode(const QByteArray &bytes, const QByteArray &format, QSize shownAt = {});

} // namespace EmbeddedPicture
