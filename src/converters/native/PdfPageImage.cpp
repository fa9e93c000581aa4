#include "converters/native/PdfPageImage.h"

#include "platform/pdf/PdfAccess.h"

#include <algorithm>
#include <cmath>

namespace PdfPageImage {

QSize scaledSize(const QSizeF &points, int longSide)
{
    const double width = points.width();
    const double height = points.height();
    if (!(width > 0) || !(height > 0))
        return {};
    const double scale = double(longSide) / std::max(width, height);
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

QImage render(const PdfAccess &document, int index, int longSide)
{
    const QSize size = scaledSize(document.pageSize(index), longSide);
    if (size.isEmpty())
        return {};
    return document.render(index, size);
}

} // namespace PdfPageImage
