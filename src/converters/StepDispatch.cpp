/*
 * Runs one planned conversion step by handing it to the converter its runner kind names, with the
 * runner's transcoder, extractor or packer where that converter takes one. Comic steps extract the
 * archive into a temporary folder and look for page images there, then either repack them or make
 * the first one the cover, converting it through another planned step when its format differs.
 * Steps that turn a PDF into one picture warn about later pages afterwards, and a LibreOffice step
 * from PDF first has its page tree checked.
 */
#include "core/StepDispatch.h"

#include "converters/email/EmailConverter.h"
#include "converters/engines/EngineRunners.h"
#include "converters/native/NativeConverters.h"
#include "converters/native/PdfFirstPage.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/TemporaryItems.h"
#include "platform/pdf/PdfPageTree.h"

#include <QDir>
#include <QFileInfo>

namespace ConversionEngine {

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Suffix after the last dot, lower-cased: "Scan.JPEG" gives "jpeg"; a name with no dot, or whose
// only dot is its first character (".cbz"), gives an empty string.
QString lowerSuffix(const QString &path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

void runComicRepack(const QString &input, const QString &output, const QString &extractor, const QString &packer,
                    const StepContext &context)
{
    // The folder comes from `cleanup`, declared first so it stays in scope while every step below
    // reads or writes the folder.
    TemporaryItems cleanup;
    const QString folder = cleanup.newFolder();
    extractArchive(input, folder, extractor, context);
    // Checked before packing, so an archive without page images fails with the input named instead
    // of producing an output with no pages.
    if (comicPageImages(folder).isEmpty())
        throw ConversionFailure::noComicPages(input);
    packArchive(folder, output, packer, context);
}

void runComicCover(const QString &to, const QString &input, const QString &output, const QString &extractor,
                   const StepContext &context)
{
    TemporaryItems cleanup;
    const QString folder = cleanup.newFolder();
    extractArchive(input, folder, extractor, context);
    const QStringList pages = comicPageImages(folder);
    if (pages.isEmpty())
        throw ConversionFailure::noComicPages(input);
    // The cover is whichever page comicPageImages lists first.
    const QString page = pages.first();
    context.logLine(QStringLiteral("Cover page: ") + fileName(page));
    const QString pageExtension = lowerSuffix(page);
    // In the same format the page is copied as it is; otherwise it goes through the step planned
    // from its own extension to the target.
    if (sameFormat(pageExtension, to))
        copyFile(page, output);
    else
        runPlannedStep(pageExtension, to, page, output, context);
}

// LibreOffice imports a PDF with a reader of its own: the page tree is
// checked first, as for the steps that read PDFs here.
void checkPageTree(const QString &pdf, const StepContext &context)
{
    const PdfPageTree::Verdict tree = PdfPageTree::inspect(pdf, context.stopToken);
    // Checked right after the inspection, so a stop requested during it ends the step before the
    // verdict is used.
    context.checkCancellation();
    if (tree.outcome == PdfPageTree::Verdict::Outcome::refused)
        throw ConversionFailure::unreadablePDF(pdf, tree.refusal);
    // What the check cannot read is refused, as for the readers here.
    if (tree.outcome == PdfPageTree::Verdict::Outcome::unread)
        throw ConversionFailure::unreadablePDF(pdf, QStringLiteral("its structure could not be read"));
}

} // namespace

void performStep(const StepRunner &runner, const QString &from, const QString &to, const QString &input,
                 const QString &output, const StepContext &context)
{
    using Kind = StepRunner::Kind;
    // Every case returns; only chain, or a kind not listed, falls through to the throw below.
    switch (runner.kind) {
    case Kind::copy: copyFile(input, output); return;
    case Kind::ffmpeg: runFFmpeg(from, to, input, output, context); return;
    case Kind::afconvert: runAfconvert(to, input, output, context); return;
    case Kind::avconvert: runAvconvert(to, input, output, context); return;
    case Kind::videoFrame: grabVideoFrame(input, output, to, context); return;
    case Kind::magick: runMagick(from, to, input, output, context); return;
    case Kind::sips:
        runSips(to, input, output, context);
        // It writes one picture: of a PDF, the first page.
        if (from == QLatin1String("pdf"))
            PdfFirstPage::warnOfLaterPages(input, context);
        return;
    case Kind::icns: convertToICNS(input, output, runner.transcoder, context); return;
    case Kind::ico:
        convertToICO(input, output, context);
        // As for sips, the warning about later pages follows only a conversion that returned
        // without throwing.
        if (from == QLatin1String("pdf"))
            PdfFirstPage::warnOfLaterPages(input, context);
        return;
    case Kind::libreOffice:
        // The page tree is checked before LibreOffice starts, so a refused PDF never reaches it.
        if (from == QLatin1String("pdf"))
            checkPageTree(input, context);
        runLibreOffice(from, to, input, output, context);
        return;
    case Kind::pandoc: runPandoc(from, to, input, output, context); return;
    case Kind::textutil: runTextutil(from, to, input, output, context); return;
    case Kind::renderPDF:
        // Qt's text layout does not need the main thread: the renderer runs on
        // the conversion's thread so the window stays responsive.
        context.logLine(QStringLiteral("Laying out ") + fileName(input) + QStringLiteral(" as PDF"));
        // The callback forwards each renderer line to the step's log through a reference to
        // `context`.
        DocumentPDFRenderer::render(input, from, output, context.stopToken,
                                    [&context](const QString &line) { context.logLine(line); });
        return;
    case Kind::emlToHTML: convertEMLToHTML(input, output, context); return;
    case Kind::emlToText: convertEMLToText(input, output, context); return;
    case Kind::msgToEML: convertMSGToEML(input, output, context); return;
    case Kind::imageToHTML: convertImageToHTML(from, input, output, runner.transcoder, context); return;
    case Kind::comicToPDF: convertComicToPDF(input, output, runner.extractor, context); return;
    case Kind::comicRepack: runComicRepack(input, output, runner.extractor, runner.packer, context); return;
    case Kind::comicCover: runComicCover(to, input, output, runner.extractor, context); return;
    // The flag is true for every target but txt.
    case Kind::pdfToText: convertPDFToText(input, output, to != QLatin1String("txt"), context); return;
    case Kind::pdfToComic: convertPDFToComic(input, output, runner.packer, context); return;
    case Kind::chain:
        // The driver unrolls sub-routes itself; reaching here is a planning fault.
        break;
    }
    throw ConversionFailure::unsupportedStep(from, to);
}

} // namespace ConversionEngine
