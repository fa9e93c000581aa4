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

QImage readPdfFirstPage(const QString &path, qint64 maxPixels, QString *error, QString *note)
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
    const qint64 budget = std::min(maxPixels, pagePixelBudget);
    double scale = pdfDotsPerInch / 72.0;
    const double pixels = points.width() * points.height() * scale * scale;
    const bool reduced = pixels > double(budget);
    if (reduced) {
        scale *= std::sqrt(double(budget) / pixels);
        if (note)
            *note = QStringLiteral("The first page is %1 × %2 inches: it is drawn at %3 dots per inch instead of %4, "
                                   "to stay within %5 megapixels.")
                        .arg(QString::number(points.width() / 72.0, 'g', 4), QString::number(points.height() / 72.0, 'g', 4))
                        .arg(QString::number(scale * 72.0, 'g', 3))
                        .arg(pdfDotsPerInch)
                        .arg(budget / 1'000'000);
    }
    // Rounded down when reduced, so that the picture stays within the budget.
    const auto side = [&](double length) {
        return std::max(1, int(reduced ? std::floor(length * scale) : std::lround(length * scale)));
    };
    const QSize size(side(points.width()), side(points.height()));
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
