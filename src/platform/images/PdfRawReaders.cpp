// The readers themselves, linked by every program but sips and built into
// sips's readers module.
#include "platform/images/PdfRawReaders.h"

#include "platform/images/RawDecoder.h"
#include "platform/pdf/PagePixels.h"
#include "platform/pdf/PdfAccess.h"

#include <algorithm>

namespace PdfRawReaders {

namespace {

// Resolution at which the first page of a PDF becomes a picture.
constexpr double pdfDotsPerInch = 150.0;

} // namespace

// Opens the PDF, sizes its first page at 150 dots per inch within the smaller of maxPixels and
// pagePixelBudget, and renders that page. note is set only when PagePixels reports that the size
// was reduced.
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
    // Page sizes are in points, so the scale is dots per inch over 72: 150 / 72 ≈ 2.08 pixels per
    // point, which before any reduction makes a 612-point-wide page 1275 pixels wide.
    const std::optional<PagePixels::Fit> fit
        = PagePixels::fit(points, pdfDotsPerInch / 72.0, std::min(maxPixels, pagePixelBudget));
    if (!fit) {
        if (error)
            *error = QStringLiteral("The first page of the PDF document has no size that can be drawn.");
        return {};
    }
    // The resolution actually used is fit->scale × 72. The megapixel figure uses integer division,
    // so a budget of 2500000 pixels reads as 2.
    if (fit->reduced && note)
        *note = QStringLiteral("The first page is %1 × %2 inches: it is drawn at %3 dots per inch instead of %4, "
                               "to stay within %5 megapixels and %6 pixels a side.")
                    .arg(QString::number(points.width() / 72.0, 'g', 4), QString::number(points.height() / 72.0, 'g', 4))
                    .arg(QString::number(fit->scale * 72.0, 'g', 3))
                    .arg(pdfDotsPerInch)
                    .arg(std::min(maxPixels, pagePixelBudget) / 1'000'000)
                    .arg(PagePixels::maxSide);
    const QSize size = fit->size;
    QString refusal;
    QImage page = pdf.render(0, size, &refusal);
    // A refusal from render becomes a sentence: its first letter is upper-cased and a full stop
    // added.
    if (page.isNull() && error)
        *error = refusal.isEmpty() ? QStringLiteral("The first page of the PDF document could not be drawn.")
                                   : refusal.left(1).toUpper() + refusal.mid(1) + QLatin1Char('.');
    return page;
}

QImage readCameraRaw(const QString &path, qint64 maxPixels, QString *error)
{
    return RawDecoder::read(path, maxPixels, error);
}

} // namespace PdfRawReaders
