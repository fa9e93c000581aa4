// The audio, movie and image tool steps: afconvert, avconvert, magick and sips.
#include "converters/engines/EngineRunners.h"

#include "converters/engines/EngineSandbox.h"
#include "converters/engines/MagickConfinement.h"
#include "converters/engines/MagickWorkload.h"
#include "converters/engines/PlainFileNames.h"
#include "converters/engines/StandInRunner.h"
#include "converters/native/PdfFirstPage.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/EngineSandboxNeeds.h"
#include "core/EngineTool.h"
#include "core/FormatSets.h"
#include "core/ResultWarning.h"
#include "core/TemporaryItems.h"
#include "core/ToolResultMapping.h"
#include "core/process/CommandRunner.h"
#include "platform/images/JpegScans.h"

#include <QDir>
#include <QFileInfo>

namespace ConversionEngine {

namespace {

// The comparison is exact and case-sensitive, so an extension in capitals matches none of the
// names.
bool isOneOf(const QString &extension, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (extension == QLatin1String(name))
            return true;
    return false;
}

// Sources that may hold several frames or pages. Together with isMultiFrameTarget, this decides
// when only frame 0 is read.
bool isMultiFrameSource(const QString &extension)
{
    return isOneOf(extension, {"avif", "gif", "heic", "ico", "icns", "pdf", "psd", "tif", "tiff", "webp"});
}

bool isMultiFrameTarget(const QString &extension)
{
    return isOneOf(extension, {"gif", "pdf", "tif", "tiff", "webp"});
}

// The timeout runMagick passes to every confined magick run.
constexpr double magickTimeout = 600;

} // namespace

// A target missing from afconvert's writable table throws unsupportedStep before any process
// starts. AAC data gets a fixed bit rate of 192000. The lambda copies the base list for each
// result path StandInRunner hands it.
void runAfconvert(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    const auto format = FormatSets::afconvertWritable().constFind(to);
    if (format == FormatSets::afconvertWritable().cend())
        throw ConversionFailure::unsupportedStep(QStringLiteral("audio"), to);
    QStringList arguments = {"-f", format->fileType, "-d", format->dataFormat};
    if (format->dataFormat == QLatin1String("aac"))
        arguments << "-b" << "192000";
    StandInRunner::run(QStringLiteral("afconvert"), input, StandInRunner::Source::file, output,
                       [&](const QString &result) { return QStringList(arguments) << input << result; }, context);
}

void runAvconvert(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    // m4a uses the M4A preset, and every other target uses the highest-quality preset. --replace
    // lets avconvert overwrite the result path.
    const QString preset = to == QLatin1String("m4a") ? QStringLiteral("PresetAppleM4A")
                                                      : QStringLiteral("PresetHighestQuality");
    StandInRunner::run(QStringLiteral("avconvert"), input, StandInRunner::Source::file, output,
                       [&](const QString &result) {
                           return QStringList{"--source", input, "--output", result, "--preset", preset, "--replace"};
                       },
                       context);
}

void runMagick(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context)
{
    // PDF and EPS are rasterized. -density set before the source fixes the resolution at 150, and
    // the alpha options after it flatten transparency onto white.
    const bool vector = from == QLatin1String("pdf") || from == QLatin1String("eps");
    // For example, gif to png reads only frame 0, gif to webp keeps every frame, and gif to gif
    // keeps them too because from equals to.
    const bool firstFrame = isMultiFrameSource(from) && !isMultiFrameTarget(to) && from != to;
    const auto arguments = [&](const QString &source, const QString &result) {
        // "filename:literal": "%d" and similar in a name are not frame numbers.
        QStringList list = {"-define", "filename:literal=true"};
        if (vector)
            list << "-density" << "150";
        // The [0] suffix selects only the first frame or page of the source.
        if (firstFrame)
            list << source + QStringLiteral("[0]");
        else
            list << source;
        if (vector)
            list << "-background" << "white" << "-alpha" << "remove" << "-alpha" << "off";
        if (to == QLatin1String("jpg") || to == QLatin1String("jpeg"))
            list << "-quality" << "90";
        else if (to == QLatin1String("webp"))
            list << "-quality" << "85";
        else if (to == QLatin1String("ico"))
            list << "-define" << "icon:auto-resize=256,128,64,48,32,16";
        // The BMP3: prefix makes ImageMagick write the version-3 BMP layout instead of its
        // default.
        list << (to == QLatin1String("bmp") ? QStringLiteral("BMP3:") + result : result);
        return list;
    };
    // The log names the files as the user knows them.
    const PlainFileNames names(input, from, output, to);
    // The run itself gets the plain names, with the input pinned to the format its extension
    // names. The log line is built from the real input and output paths with no pinned prefix.
    runConfinedMagick(
        from, input, names.input(), names.output(),
        [&](const QString &result) { return arguments(MagickConfinement::pinned(names.input(), from), result); },
        context, magickTimeout, QStringLiteral("magick ") + arguments(input, output).join(QLatin1Char(' ')));
    // This is reached only when runConfinedMagick returns, so a thrown failure skips deliver.
    names.deliver();
    // Only a PDF cut down to its first page warns about the pages it left out.
    if (firstFrame && from == QLatin1String("pdf"))
        PdfFirstPage::warnOfLaterPages(input, context);
}

// The JPEG scan check runs before any folder or policy exists. The policy and limits are fixed
// next, then the run goes either through runTool or through the sandbox.
void runConfinedMagick(const QString &sourceExtension, const QString &source, const QString &input,
                       const QString &output, const std::function<QStringList(const QString &result)> &arguments,
                       const StepContext &context, std::optional<double> timeout, const QString &logLine)
{
    // ImageMagick decodes a JPEG once per scan as every decoder does: it
    // gets one only within the limits the others keep. The file is known as
    // JPEG by its content, as ImageMagick knows it where no format is pinned.
    if (const QString passed = JpegScans::limitPassed(JpegScans::outlineOfFile(source)); !passed.isEmpty())
        throw ConversionFailure::documentTooLarge(source, QStringLiteral("the JPEG picture ") + passed);
    const QString toolID = QStringLiteral("magick");
    // Constructing the confinement writes the policy file, and it may throw PlatformError before
    // any tool starts.
    const MagickConfinement confinement(sourceExtension);
    // Limit and echo options come ahead of the caller's arguments, so they precede the input.
    const QStringList limits = MagickConfinement::limitArguments() + MagickConfinement::echoArguments();
    // Only a GIF source yields pixels here. Every other source gets 0 and keeps the general magick
    // bound.
    const MemoryBound bound = MagickWorkload::bound(MagickWorkload::pixels(source, sourceExtension));
    // The work folder goes when cleanup does, at the end of this function, after the result has
    // been moved out.
    TemporaryItems cleanup;
    const QString work = cleanup.newFolder();
    EngineSandbox sandbox(work);
    CommandResult result;
    // When the sandbox cannot confine the tool, the note is logged and runTool runs magick with
    // the policy variables and the memory bound, but outside the sandbox.
    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(toolID).name)) {
        context.logLine(*note);
        result = runTool(toolID, limits + arguments(output), context, timeout, {}, {}, logLine,
                         confinement.variables(), bound);
    } else {
        // An empty logLine means nothing is logged for this run.
        if (!logLine.isEmpty())
            context.logLine(logLine);
        // The tool path is resolved here, so a missing magick throws missingTool before the
        // sandbox command is built.
        const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
        if (!executable)
            throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
        // It sees the picture, the system's policy beside our own (which
        // only tightens it), and writes only its cache and its result, the
        // latter in the private folder, moved into place afterwards.
        sandbox.addInput(input);
        for (const QString &settings : EngineSandboxNeeds::systemSettings(toolID))
            sandbox.addSystemSettings(settings);
        sandbox.addProgramFolder(confinement.folder());
        sandbox.addWritableFolder(confinement.cacheFolder());
        for (const auto &[name, value] : confinement.variables())
            sandbox.setVariable(name, value);
        // Magick writes its result into the work folder under the output's file name, and that
        // file is moved into place afterwards.
        const QString produced = QDir(work).filePath(QFileInfo(output).fileName());
        const EngineSandbox::Command command = sandbox.command(*executable, limits + arguments(produced));
        result = CommandRunner::run(command.program, command.arguments, timeout, {}, {}, context.stopToken,
                                    command.environment, ChildOptions{bound});
        ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
        // When magick produced nothing, output is left as it was.
        if (QFileInfo::exists(produced))
            replaceItem(output, produced);
    }
    // It finishes a picture whose data ends early in grey: the result is
    // kept, and the log and the file's row say what it was made from.
    if (const std::optional<QString> damage = ToolResultMapping::damageWarning(toolID, result))
        context.logLine(ResultWarning::logLine(ResultWarning::damagedSource(*damage)));
}

// jpg maps to jpeg and tif to tiff, and any other target passes through as named. JPEG and HEIC
// get the high formatOptions. ICO is resampled so its larger side is at most 256.
void runSips(const QString &to, const QString &input, const QString &output, const StepContext &context)
{
    const QString format = to == QLatin1String("jpg")   ? QStringLiteral("jpeg")
                           : to == QLatin1String("tif") ? QStringLiteral("tiff")
                                                        : to;
    QStringList arguments = {"-s", "format", format};
    if (format == QLatin1String("jpeg") || format == QLatin1String("heic"))
        arguments << "-s" << "formatOptions" << "high";
    if (format == QLatin1String("ico"))
        arguments << "-Z" << "256";
    StandInRunner::run(QStringLiteral("sips"), input, StandInRunner::Source::file, output,
                       [&](const QString &result) { return QStringList(arguments) << input << "--out" << result; },
                       context);
}

} // namespace ConversionEngine
