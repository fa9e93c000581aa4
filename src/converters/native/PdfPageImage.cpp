/*
 * Sizes a page in pixels from its points and renders it at that size.
 */
#include "converters/native/PdfPageImage.h"

#include "platform/pdf/PagePixels.h"
#include "platform/pdf/PdfAccess.h"

#include <algorithm>
#include <optional>

namespace PdfPageImage {

QSize scaledSize(const QSizeF &points, int longSide)
{
    if (longSide < 1)
        return {};
    // A 612×792 page at longSide 2400 scales by 2400/792, about 3.03, within a budget of 2400²
    // pixels.
    const double scale = double(longSide) / std::max(points.width(), points.height());
    const std::optional<PagePixels::Fit> fit = PagePixels::fit(points, scale, qint64(longSide) * longSide);
    return fit ? fit->size : QSize();
}

QImage render(const PdfAccess &document, int index, int longSide, QString *refusal)
{
    const QSize size = scaledSize(document.pageSize(index), longSide);
    // No area means nothing is rendered, and refusal stays untouched.
    if (size.isEmpty())
        return {};
    return document.render(index, size, refusal);
}

} // namespace PdfPageImage
