// The readers themselves, linked by every program but sips and built into
// sips's readers module.
#include "platform/images/PdfRawReaders.h"

#include "platform/images/RawDecoder.h"
#include "platform/pdf/PdfAccess.h"

#include <algorithm>
#include <cmath>

namespace PdfRawReaders {

namespace {

// Resolution at which the first page of a PDF becomes a picture.
constexpr double pdfDotsPerInch = 150.0;

} // namespace

QImage readPdfFirstPage(const QString &path, qint64 maxPixels, QString *error)
{
    PdfAccess pdf;
    if (!pdf.open(path, error))
        return {};
    if (pdf.pageCount() < 1) {
        if (error)
            *error = QStringLiteral("The PDF document has no pages.");
        return {};
    }
    const QSizeF points = pdf.pageSize(0);
    double scale = pdfDotsPerInch / 72.0;
    const double pixels = points.width() * points.height() * scale * scale;
    if (pixels > double(maxPixels))
        scale *= std::sqrt(double(maxPixels) / pixels);
    const QSize size(std::max(1, int(std::lround(points.width() * scale))),
                     std::max(1, int(std::lround(points.height() * scale))));
    QImage page = pdf.render(0, size);
    if (page.isNull() && error)
        *error = QStringLiteral("The first page of the PDF document could not be drawn.");
    return page;
}

QImage readCameraRaw(const QString &path, qint64 maxPixels, QString *error)
{
    return RawDecoder::read(path, maxPixels, error);
}

} // namespace PdfRawReaders
