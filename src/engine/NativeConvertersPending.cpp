// Placeholders until the converters of this header are built.
#include "engine/NativeConverters.h"

#include "engine/ConversionFailure.h"

namespace ConversionEngine {

// Every call throws unsupportedStep labelled "convertComicToPDF"; no archive is opened.
void convertComicToPDF(const QString &input, const QString &output, const QString &extractor, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(extractor);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertComicToPDF"), QString());
}

// Throws unsupportedStep labelled "convertPDFToComic" without reading the PDF.
void convertPDFToComic(const QString &input, const QString &output, const QString &packer, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(packer);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertPDFToComic"), QString());
}

// Writes no file for any format or quality; it throws unsupportedStep labelled "writeImage".
void writeImage(const QImage &image, const QString &output, const QString &format, double quality)
{
    Q_UNUSED(image);
    Q_UNUSED(output);
    Q_UNUSED(format);
    Q_UNUSED(quality);
    throw ConversionFailure::unsupportedStep(QStringLiteral("writeImage"), QString());
}

// Always std::nullopt, so every input reads as giving no picture.
std::optional<QImage> loadImage(const QString &input)
{
    Q_UNUSED(input);
    return {};
}

// Throws unsupportedStep labelled "grabVideoFrame" whatever the target.
void grabVideoFrame(const QString &input, const QString &output, const QString &target, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(target);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("grabVideoFrame"), QString());
}

// Throws whether or not a transcoder is given, labelled "convertToICNS".
void convertToICNS(const QString &input, const QString &output, const std::optional<QString> &transcoder, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(transcoder);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertToICNS"), QString());
}

// Throws unsupportedStep labelled "convertToICO".
void convertToICO(const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertToICO"), QString());
}

// Throws unsupportedStep labelled "convertImageToHTML" for any source format.
void convertImageToHTML(const QString &from, const QString &input, const QString &output, const std::optional<QString> &transcoder, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(transcoder);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertImageToHTML"), QString());
}

// Throws for both plain and markdown output, labelled "convertPDFToText".
void convertPDFToText(const QString &input, const QString &output, bool markdown, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(markdown);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertPDFToText"), QString());
}

// An empty string for any image.
QString recognizeText(const QImage &image)
{
    Q_UNUSED(image);
    return {};
}

} // namespace ConversionEngine

namespace DocumentPDFRenderer {
// Unlike the functions above, this one throws renderFailed with "not available" rather than
// unsupportedStep.
void render(const QString &input, const QString &format, const QString &output)
{
    Q_UNUSED(input);
    Q_UNUSED(format);
    Q_UNUSED(output);
    throw ConversionFailure::renderFailed(QStringLiteral("not available"));
}
} // namespace DocumentPDFRenderer
