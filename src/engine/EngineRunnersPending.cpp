// Placeholders until the converters of this header are built.
#include "engine/EngineRunners.h"

#include "engine/ConversionFailure.h"

namespace ConversionEngine {

// Throws unsupportedStep labelled "runFFmpeg" before touching input or output, so no file is
// written.
void runFFmpeg(const QString &from, const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runFFmpeg"), QString());
}

// An empty argument list for every format pair, so appending it adds nothing.
QStringList ffmpegOutputArguments(const QString &from, const QString &to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    return {};
}

// Empty for every target.
QStringList audioCodecArguments(const QString &target)
{
    Q_UNUSED(target);
    return {};
}

// Likewise empty for every target.
QStringList containerAudioArguments(const QString &target)
{
    Q_UNUSED(target);
    return {};
}

// Every call throws unsupportedStep labelled "runAfconvert"; the arguments are ignored.
void runAfconvert(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runAfconvert"), QString());
}

// Throws the same failure, labelled "runAvconvert".
void runAvconvert(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runAvconvert"), QString());
}

// Throws unsupportedStep labelled "runMagick" without reading the input.
void runMagick(const QString &from, const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runMagick"), QString());
}

// Throws for any target, labelled "runSips".
void runSips(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runSips"), QString());
}

// Throws unsupportedStep labelled "runLibreOffice" for every format pair.
void runLibreOffice(const QString &from, const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runLibreOffice"), QString());
}

// `{}` on an optional is std::nullopt, so no import filter is ever found.
std::optional<QString> libreOfficeImportFilter(const QString &from, const QString &to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    return {};
}

// An empty filter name for every pair.
QString libreOfficeExportFilter(const QString &from, const QString &to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    return {};
}

// An empty string; no profile location is given.
QString libreOfficeProfileURL()
{
    return {};
}

// Throws unsupportedStep labelled "runPandoc" whatever the formats.
void runPandoc(const QString &from, const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runPandoc"), QString());
}

// Throws unsupportedStep labelled "runTextutil".
void runTextutil(const QString &from, const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("runTextutil"), QString());
}

// Throws unsupportedStep labelled "convertMSGToEML" before reading the message.
void convertMSGToEML(const QString &input, const QString &output, const StepContext &context)
{
    Q_UNUSED(input);
    Q_UNUSED(output);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("convertMSGToEML"), QString());
}

// Extracts nothing: it throws unsupportedStep labelled "extractArchive", so the folder stays as it
// was.
void extractArchive(const QString &archive, const QString &folder, const QString &extractor, const StepContext &context)
{
    Q_UNUSED(archive);
    Q_UNUSED(folder);
    Q_UNUSED(extractor);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("extractArchive"), QString());
}

// An empty page list for any folder.
QStringList comicPageImages(const QString &folder)
{
    Q_UNUSED(folder);
    return {};
}

// Throws unsupportedStep labelled "packArchive"; no archive is created.
void packArchive(const QString &folder, const QString &archive, const QString &packer, const StepContext &context)
{
    Q_UNUSED(folder);
    Q_UNUSED(archive);
    Q_UNUSED(packer);
    Q_UNUSED(context);
    throw ConversionFailure::unsupportedStep(QStringLiteral("packArchive"), QString());
}

} // namespace ConversionEngine
