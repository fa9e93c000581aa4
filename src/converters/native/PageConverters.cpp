// Comic archive to PDF and PDF to comic archive.
#include "converters/native/NativeConverters.h"

#include "converters/native/ComicPdf.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/TemporaryItems.h"
#include "converters/engines/EngineRunners.h"
#include "core/Errors.h"
#include "converters/native/PdfPageImage.h"
#include "platform/pdf/PdfAccess.h"

#include <QDir>

#include <algorithm>

namespace ConversionEngine {

namespace {

// Comic pages are rendered at this size of their longer side.
constexpr int comicLongSide = 2000;

// Adds "s" to any count other than 1: "1 page", "0 pages", "3 pages".
QString plural(qsizetype count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

void convertComicToPDF(const QString &input, const QString &output, const QString &extractor, const StepContext &context)
{
    TemporaryItems cleanup;
    const QString folder = cleanup.newFolder();
    // The archive is unpacked into a temporary folder, and comicPageImages lists the picture files
    // found there.
    extractArchive(input, folder, extractor, context);
    const QStringList pages = comicPageImages(folder);
    if (pages.isEmpty())
        throw ConversionFailure::noComicPages(input);
    context.logLine(QStringLiteral("PDFKit writing ") + plural(pages.size(), QStringLiteral("page")));

    // A write that produces zero pages is reported the same way as an archive with no pictures.
    if (ComicPdf::write(pages, output, context.stopToken) == 0)
        throw ConversionFailure::noComicPages(input);
}

void convertPDFToComic(const QString &input, const QString &output, const QString &packer, const StepContext &context)
{
    PdfAccess document;
    const bool opened = document.open(input, nullptr, context.stopToken);
    // Checked before judging the open, so an open stopped by stopToken is reported as cancellation
    // and not as an unreadable PDF.
    context.checkCancellation();
    if (!opened || document.pageCount() <= 0)
        throw ConversionFailure::unreadablePDF(input, document.refusal());
    const int pageCount = document.pageCount();

    TemporaryItems cleanup;
    const QString folder = cleanup.newFolder();
    context.logLine(QStringLiteral("Rendering ") + plural(pageCount, QStringLiteral("page"))
                    + QStringLiteral(" as images"));
    // The number of digits is at least 3, so the names sort in page order: 12 pages give "001.png"
    // and 1500 pages give "0001.png".
    const int width = std::max(3, int(QString::number(pageCount).size()));
    int written = 0;
    for (int i = 0; i < pageCount; ++i) {
        context.checkCancellation();
        QString refusal;
        const QImage page = PdfPageImage::render(document, i, comicLongSide, &refusal);
        context.checkCancellation();
        // A refusal from the renderer aborts the whole conversion. A null page without a refusal
        // is only skipped, which leaves a gap in the numbering.
        if (!refusal.isEmpty())
            throw ConversionFailure::documentTooLarge(input, refusal);
        if (page.isNull())
            continue;
        const QString name = QString::number(i + 1).rightJustified(width, QLatin1Char('0')) + QStringLiteral(".png");
        writeImage(page, QDir(folder).filePath(name), QStringLiteral("png"), 0.9);
        ++written;
        // Progress is reported only for pages that were written, measured against the full page
        // count.
        context.reportProgress(double(i + 1) / double(document.pageCount()));
    }
    // A comic without a single page is no result.
    if (written == 0)
        throw ConversionFailure::unreadablePDF(input);
    // Packing starts only once at least one page image exists in the folder.
    packArchive(folder, output, packer, context);
}

} // namespace ConversionEngine
