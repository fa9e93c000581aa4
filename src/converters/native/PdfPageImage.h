#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

class PdfAccess;

// Page bitmaps of an open PDF document at a chosen size of their longer side.
namespace PdfPageImage {

// The pixel size for a page of `points` whose longer side becomes `longSide`
// pixels, keeping the page's proportions (a side under a pixel becomes one).
// Empty for a page whose size is zero, negative or not finite.
QSize scaledSize(const QSizeF &points, int longSide);

// Renders page `index` on opaque white so that its longer side is `longSide`
// pixels. A null image when the page has no area or cannot be rendered;
// `refusal` then says why, when a picture on it passes a decoding limit
// (see PdfAccess::render).
QImage render(const PdfAccess &document, int index, int longSide, QString *refusal = nullptr);

} // namespace PdfPageImage
