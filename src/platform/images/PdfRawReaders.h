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

// Pixels a page is drawn with at most, whatever the caller allows: four
// bytes each, a page's picture stays well under a gigabyte.
inline constexpr qint64 pagePixelBudget = 100'000'000;

// The first page drawn at 150 dots per inch on opaque white, at a lower
// resolution when that would take more than `maxPixels` or pagePixelBudget
// pixels; `note` then says so (it is left alone otherwise).
QImage readPdfFirstPage(const QString &path, qint64 maxPixels, QString *error, QString *note = nullptr);

// A camera RAW picture developed to 8-bit sRGB, refused above `maxPixels`.
QImage readCameraRaw(const QString &path, qint64 maxPixels, QString *error);

} // namespace PdfRawReaders
