// The ffmpeg step: one command line built from the hop's extensions, progress
// from ffmpeg's machine-readable output, and empty results reported as such.
#include "converters/engines/EngineRunners.h"

#include "core/EngineMemoryBounds.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/FFmpegProgress.h"
#include "core/FormatSets.h"
#include "core/TemporaryItems.h"
#include "core/ToolResultMapping.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/engines/MediaOutputBound.h"
#include "platform/media/DemuxerPolicy.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace ConversionEngine {

namespace {

// Rounds each dimension down to an even number, so 1281x721 becomes 1280x720, since 4:2:0 video
// such as yuv420p needs even sizes.
const QString &evenSizeFilter()
{
    static const QString filter = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    return filter;
}

// aformat makes ffmpeg convert audio whose layout is not in this list into one of the listed
// layouts before encoding.
const QString &channelLayoutFilter()
{
    static const QString filter = QStringLiteral("aformat=channel_layouts=mono|stereo|2.1|3.0|quad|5.0|5.1|6.1|7.1");
    return filter;
}

// H.264 at constant quality 20 in 8-bit 4:2:0 with even dimensions; videoArguments uses it for
// mp4, m4v, mov, f4v, mkv, ts, mts and m2ts.
const QStringList &h264List()
{
    static const QStringList list = {
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("medium"),
        QStringLiteral("-crf"), QStringLiteral("20"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-vf"), evenSizeFilter(),
    };
    return list;
}

const QStringList &stillFrameList()
{
    // thumbnail picks a representative frame from each batch, -frames:v 1 stops after one frame,
    // and -update 1 lets the image writer overwrite a single file instead of expecting a numbered
    // sequence.
    static const QStringList list = {QStringLiteral("-vf"), QStringLiteral("thumbnail"), QStringLiteral("-frames:v"),
                                     QStringLiteral("1"), QStringLiteral("-update"), QStringLiteral("1")};
    return list;
}

const QStringList &gifList()
{
    // At 12 frames a second, the width is capped at 640 and the height follows in proportion, kept
    // even. The stream is then split so palettegen builds a palette that paletteuse dithers each
    // frame to. -loop 0 makes the GIF repeat without end.
    static const QStringList list = {
        QStringLiteral("-vf"),
        QStringLiteral("fps=12,scale='min(640,iw)':-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];"
                       "[b][p]paletteuse=dither=sierra2_4a"),
        QStringLiteral("-loop"), QStringLiteral("0"),
    };
    return list;
}

const QStringList &audioOnlyList()
{
    // Drops video and carries the global metadata of input 0 into the audio file;
    // audioIntoContainerList differs only by leaving metadata out.
    static const QStringList list = {QStringLiteral("-vn"), QStringLiteral("-map_metadata"), QStringLiteral("0"),
                                     QStringLiteral("-af"), channelLayoutFilter()};
    return list;
}

const QStringList &audioIntoContainerList()
{
    static const QStringList list = {QStringLiteral("-vn"), QStringLiteral("-af"), channelLayoutFilter()};
    return list;
}

const QStringList &videoTail()
{
    static const QStringList list = {QStringLiteral("-af"), channelLayoutFilter()};
    return list;
}

bool isAudioOnly(const QString &extension)
{
    // An extension that both sets hold counts as video, so it is never treated as sound alone.
    return FormatSets::audio().contains(extension) && !FormatSets::video().contains(extension);
}

QStringList videoArguments(const QString &target, const QStringList &h264, const QString &evenSize)
{
    auto is = [&target](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (target == QLatin1String(name))
                return true;
        return false;
    };
    if (is({"mp4", "m4v", "mov"}))
        return h264 + QStringList{"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"};
    if (is({"f4v", "mkv", "ts", "mts", "m2ts"}))
        return h264 + QStringList{"-c:a", "aac", "-b:a", "160k"};
    if (is({"webm"}))
        return {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                "-row-mt", "1", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "128k"};
    if (is({"ogv"}))
        return {"-c:v", "libvpx", "-b:v", "2M", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "128k"};
    if (is({"avi"}))
        return {"-c:v", "mpeg4", "-q:v", "3", "-vf", evenSize, "-c:a", "libmp3lame", "-q:a", "3"};
    if (is({"wmv", "asf"}))
        return {"-c:v", "wmv2", "-b:v", "2M", "-vf", evenSize, "-c:a", "wmav2", "-b:a", "160k"};
    if (is({"flv"}))
        return {"-c:v", "flv1", "-q:v", "3", "-vf", evenSize, "-c:a", "libmp3lame", "-q:a", "3", "-ar", "44100"};
    if (is({"mpeg", "mpg"}))
        return {"-c:v", "mpeg1video", "-q:v", "3", "-vf", evenSize, "-r", "25", "-c:a", "mp2", "-b:a", "192k"};
    if (is({"vob"}))
        return {"-c:v", "mpeg2video", "-q:v", "3", "-vf", evenSize, "-r", "25", "-c:a", "ac3", "-b:a", "192k"};
    if (is({"rm"}))
        return {"-c:v", "rv20", "-b:v", "1500k", "-vf", evenSize, "-c:a", "ac3", "-b:a", "160k"};
    // Any other target gets no codec options here, so ffmpeg uses its defaults for that container.
    return {};
}

// ffmpeg's own words for a run that had nothing to write.
bool reportsEmptyOutput(const QString &text)
{
    return text.contains(QLatin1String("does not contain any stream"))
        || text.contains(QLatin1String("Output file is empty"));
}

} // namespace

// Encoder options for an audio-only target, for example libmp3lame at quality 2 for mp3; an
// unlisted extension gets none, and ffmpeg falls back on its default encoder.
QStringList audioCodecArguments(const QString &target)
{
    if (target == QLatin1String("mp3"))
        return {"-c:a", "libmp3lame", "-q:a", "2"};
    if (target == QLatin1String("m4a") || target == QLatin1String("aac"))
        return {"-c:a", "aac", "-b:a", "192k"};
    if (target == QLatin1String("ogg") || target == QLatin1String("opus"))
        return {"-c:a", "libopus", "-b:a", "160k"};
    if (target == QLatin1String("wma"))
        return {"-c:a", "wmav2", "-b:a", "192k"};
    if (target == QLatin1String("flac"))
        return {"-c:a", "flac"};
    if (target == QLatin1String("wav") || target == QLatin1String("caf"))
        return {"-c:a", "pcm_s16le"};
    if (target == QLatin1String("aiff") || target == QLatin1String("aif") || target == QLatin1String("au"))
        return {"-c:a", "pcm_s16be"};
    if (target == QLatin1String("mka"))
        return {"-c:a", "libopus", "-b:a", "192k"};
    if (target == QLatin1String("tta"))
        return {"-c:a", "tta"};
    if (target == QLatin1String("wv"))
        return {"-c:a", "wavpack", "-frame_size", "4096"};
    if (target == QLatin1String("ra"))
        return {"-c:a", "ac3", "-b:a", "160k"};
    return {};
}

// Audio encoder for sound written into a video container; any other container gets no options from
// here.
QStringList containerAudioArguments(const QString &target)
{
    if (target == QLatin1String("mkv"))
        return {"-c:a", "libopus", "-b:a", "192k"};
    if (target == QLatin1String("rm"))
        return {"-c:a", "ac3", "-b:a", "160k"};
    if (target == QLatin1String("mp4") || target == QLatin1String("m4v") || target == QLatin1String("mov"))
        return {"-c:a", "aac", "-b:a", "192k"};
    if (target == QLatin1String("webm") || target == QLatin1String("ogv"))
        return {"-c:a", "libopus", "-b:a", "160k"};
    return {};
}

QStringList ffmpegOutputArguments(const QString &from, const QString &to)
{
    // The checks run in this order, so still images and gif win before any audio test. When `from`
    // is audio-only and `to` is mp4, the result is -vn, the layout filter, then aac at 192k.
    if (FormatSets::stillImages().contains(to)) {
        QStringList arguments = stillFrameList();
        // -q:v 2 is near the top of ffmpeg's 2 to 31 JPEG quality scale; TIFF is written as 8-bit
        // RGB.
        if (to == QLatin1String("jpg") || to == QLatin1String("jpeg"))
            arguments << "-q:v" << "2";
        else if (to == QLatin1String("tif") || to == QLatin1String("tiff"))
            arguments << "-pix_fmt" << "rgb24";
        return arguments;
    }
    if (to == QLatin1String("gif"))
        return gifList();
    if (isAudioOnly(to))
        return audioOnlyList() + audioCodecArguments(to);
    if (isAudioOnly(from))
        return audioIntoContainerList() + containerAudioArguments(to);
    return videoArguments(to, h264List(), evenSizeFilter()) + videoTail();
}

void runFFmpeg(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context)
{
    // The bound is a byte count passed as -fs, where ffmpeg stops writing; the size check after
    // the run tells a stopped run from a finished one.
    const MediaOutputBound bound = MediaOutputBound::of(input, output);
    QStringList arguments = {"-hide_banner", "-nostdin", "-y", "-i", input};
    arguments += ffmpegOutputArguments(from, to);
    // -progress pipe:1 writes key=value lines such as out_time_us to standard output for
    // FFmpegProgress; -nostats drops the usual status line from standard error.
    arguments << "-fs" << QString::number(bound.bytes()) << "-progress" << "pipe:1" << "-nostats" << output;
    const QString toolID = QStringLiteral("ffmpeg");
    context.logLine(toolID + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    // ffmpeg reads the file itself and nothing it names: its container must
    // be of the family its name says and refer to no other file, over the
    // file protocol alone, and the sandbox shows it only that file and the
    // one it writes.
    const QStringList confined = {"-protocol_whitelist", QString::fromLatin1(DemuxerPolicy::protocolWhitelist()),
                                  "-format_whitelist", QString::fromLatin1(DemuxerPolicy::formatWhitelistFor(from))};
    // Options placed before -i apply to the input, so the four whitelist arguments go after
    // -hide_banner, -nostdin and -y and before -i and the rest.
    arguments = arguments.mid(0, 3) + confined + arguments.mid(3);
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    TemporaryItems cleanup;
    const QString work = cleanup.newFolder();
    // Recorded before the sandbox is given the output path, so the failure paths below remove the
    // output only when no file of that name existed before this run.
    const bool outputExisted = QFileInfo::exists(output);
    EngineSandbox sandbox(work);
    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(toolID).name))
        context.logLine(*note);
    sandbox.addInput(input);
    sandbox.addOutput(output);
    const EngineSandbox::Command command = sandbox.command(*executable, arguments);

    // Shared by both reader threads; values go to the main thread unawaited.
    auto progress = std::make_shared<FFmpegProgress>([context](double fraction) { context.postProgress(fraction); });

    // Both line callbacks share progress: standard output carries the -progress lines, standard
    // error the Duration line.
    CommandResult result;
    try {
        result = CommandRunner::run(
            command.program, command.arguments, std::nullopt,
            [progress](const QString &line) { progress->progressLine(line); },
            [progress](const QString &line) { progress->infoLine(line); }, context.stopToken, command.environment,
            EngineMemoryBounds::optionsFor(QStringLiteral("ffmpeg")));
        // A nonzero exit that was not a timeout, and whose error text shows the input format
        // refused, gets its own explanation instead of ffmpeg's words.
        if (result.exitCode != 0 && !result.timedOut && DemuxerPolicy::refusedFormat(result.error))
            throw ConversionFailure::commandFailed(
                EngineTool::lookup(toolID).name,
                QStringLiteral("the file is not a recording of the kind its name says (it may be a playlist, a "
                               "list of other files or a script that makes sound), and conversions read only the "
                               "file itself, as that kind."));
        ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
    } catch (const ConversionFailure &failure) {
        // Both catches remove a newly created output so no partial file remains, then rethrow. A
        // command failure whose text is ffmpeg's empty-output message becomes a no-audio failure
        // naming the input.
        if (!outputExisted)
            QFile::remove(output);
        if (failure.kind() == ConversionFailure::Case::commandFailed && reportsEmptyOutput(failure.second()))
            throw ConversionFailure::noAudio(input);
        throw;
    } catch (...) {
        if (!outputExisted)
            QFile::remove(output);
        throw;
    }

    // ffmpeg ends a run at the bound with status 0: what it wrote is a part.
    if (QFileInfo(output).size() >= bound.bytes()) {
        // With a bound of 500000 bytes, for example, an output of exactly 500000 bytes counts as
        // cut off, not complete.
        if (!outputExisted)
            QFile::remove(output);
        throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, bound.stoppedText());
    }

    // ffmpeg 5 finishes some runs that encoded nothing with status 0: the file
    // it leaves holds no media and is not a result.
    if (result.error.contains(QLatin1String("Output file is empty"))) {
        // For an audio target, nothing encoded means the input had no sound to take; any other
        // target fails with a summary of ffmpeg's result.
        if (!outputExisted)
            QFile::remove(output);
        if (isAudioOnly(to))
            throw ConversionFailure::noAudio(input);
        throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, CommandRunner::summarize(result, 6));
    }
}

} // namespace ConversionEngine
