#pragma once

#include <QImage>
#include <QString>

// Pictures from PDF documents and camera RAW files, which ImageCodecs reads
// through here. Their decoders (Qt PDF, qpdf, LibRaw) bring dozens of
// libraries with them: most programs link these readers, while sips, started
// once per picture, reaches them through a module it loads only when it
// meets such a file (see tools/sips). Both return a null image and set
// `error` on failure.
namespace PdfRawReaders {

// The first page drawn at 150 dots per inch on opaque white, scaled down to
// at most `maxPixels`.
QImage readPdfFirstPage(const QString &path, qint64 maxPixels, QString *error);

// A camera RAW picture developed to 8-bit sRGB, refused above `maxPixels`.
QImage readCameraRaw(const QString &path, qint64 maxPixels, QString *error);

} // namespace PdfRawReaders
