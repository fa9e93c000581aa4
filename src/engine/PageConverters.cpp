// Comic archive to PDF and PDF to comic archive.
#include "engine/NativeConverters.h"

#include "engine/ConversionEngine.h"
#include "engine/ConversionFailure.h"
#include "engine/EngineRunners.h"
#include "engine/Errors.h"
#include "engine/ImagePdfWriter.h"
#include "engine/OutputFiles.h"
#include "engine/PdfPageImage.h"
#include "engine/PictureFiles.h"
#include "platform/PdfAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ConversionEngine {

namespace {

// Comic pages are rendered at this size of their longer side.
constexpr int comicLongSide = 2000;

// A count of 1 gives "1 page"; 0 and 12 give "0 pages" and "12 pages".
QString plural(qsizetype count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Adds one comic page: a JPEG file as it is, anything else decoded. False when
// the file gives no picture.
bool addComicPage(ImagePdfWriter &writer, const QString &path)
{
    // An unreadable file fails here, and convertComicToPDF ignores the false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // peek reads the three signature bytes without moving the position, so readAll below still
    // gets the whole file.
    if (file.peek(3).startsWith("\xFF\xD8\xFF") && PictureFiles::isPlainJpeg(path)) {
        // If the writer refuses the raw JPEG, the code falls through to decoding instead of
        // failing.
        if (writer.addJpegPage(file.readAll()))
            return true;
    }
    // Closed before readFirst opens the path again by name.
    file.close();
    const std::optional<QImage> image = PictureFiles::readFirst(path);
    return image && writer.addImagePage(*image);
}

} // namespace

// The temporary folder is removed both on success and, before the rethrow, on any exception.
void convertComicToPDF(const QString &input, const QString &output, const QString &extractor, const StepContext &context)
{
    const QString folder = makeTemporaryDirectory();
    try {
        extractArchive(input, folder, extractor, context);
        const QStringList pages = comicPageImages(folder);
        if (pages.isEmpty())
            throw ConversionFailure::noComicPages(input);
        context.logLine(QStringLiteral("PDFKit writing ") + plural(pages.size(), QStringLiteral("page")));

        // The pages stream into a temporary file beside the output, which
        // replaces the output in one piece once every page is in.
        ImagePdfWriter writer(output);
        if (!writer.open())
            throw ConversionFailure::commandFailed(QStringLiteral("PDFKit"),
                                                   QStringLiteral("The PDF document could not be written."));
        // Pages that give no picture are skipped one by one; only a PDF with no pages at all fails
        // below.
        for (const QString &page : pages)
            addComicPage(writer, page);
        if (writer.pageCount() == 0)
            throw ConversionFailure::noComicPages(input);
        // The old output is removed only after every page is in, just before finish moves the new
        // file into place.
        OutputFiles::removeExisting(output);
        if (!writer.finish())
            throw ConversionFailure::commandFailed(QStringLiteral("PDFKit"),
                                                   QStringLiteral("The PDF document could not be written."));
    } catch (...) {
        cleanupTemporary({folder});
        throw;
    }
    cleanupTemporary({folder});
}

void convertPDFToComic(const QString &input, const QString &output, const QString &packer, const StepContext &context)
{
    // A PDF that will not open, or that reports no pages, fails before any temporary folder
    // exists.
    PdfAccess document;
    if (!document.open(input) || document.pageCount() <= 0)
        throw ConversionFailure::unreadablePDF(input);
    const int pageCount = document.pageCount();

    const QString folder = makeTemporaryDirectory();
    try {
        context.logLine(QStringLiteral("Rendering ") + plural(pageCount, QStringLiteral("page"))
                        + QStringLiteral(" as images"));
        // The width has at least three digits: 7 pages give "001.png", and 1234 pages give
        // "0001.png". Name order then matches page order.
        const int width = std::max(3, int(QString::number(pageCount).size()));
        int written = 0;
        for (int i = 0; i < pageCount; ++i) {
            // Cancellation is checked before each page render, so a stop lands between pages.
            context.checkCancellation();
            const QImage page = PdfPageImage::render(document, i, comicLongSide);
            // A page that will not render is skipped but keeps its number, so names can have gaps.
            if (page.isNull())
                continue;
            const QString name = QString::number(i + 1).rightJustified(width, QLatin1Char('0')) + QStringLiteral(".png");
            writeImage(page, QDir(folder).filePath(name), QStringLiteral("png"), 0.9);
            ++written;
            // Progress counts skipped pages too: page 3 of 10 reports 0.3.
            context.reportProgress(double(i + 1) / double(document.pageCount()));
        }
        // A comic without a single page is no result.
        if (written == 0)
            throw ConversionFailure::unreadablePDF(input);
        // Packing runs only once at least one page image is in the folder.
        packArchive(folder, output, packer, context);
    } catch (...) {
        cleanupTemporary({folder});
        throw;
    }
    cleanupTemporary({folder});
}

} // namespace ConversionEngine
