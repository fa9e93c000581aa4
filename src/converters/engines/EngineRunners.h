#pragma once

#include "core/StepContext.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Runners of the external programs and the comic archive operations. Each
// writes exactly the output path it is given and throws on failure.
namespace ConversionEngine {

// ffmpeg
void runFFmpeg(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context);
QStringList ffmpegOutputArguments(const QString &from, const QString &to);
QStringList audioCodecArguments(const QString &target);
QStringList containerAudioArguments(const QString &target);

// media and image tools
void runAfconvert(const QString &to, const QString &input, const QString &output, const StepContext &context);
void runAvconvert(const QString &to, const QString &input, const QString &output, const StepContext &context);
void runMagick(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context);
// Runs ImageMagick inside MagickConfinement and the engine sandbox, its
// limits first, under a memory bound sized to the work `source` asks for.
// It reads `input` (`source` itself or a link to it) and writes `output`;
// `arguments` makes its arguments from the path it is to write. `logLine`
// names the files as the user knows them.
void runConfinedMagick(const QString &sourceExtension, const QString &source, const QString &input,
                       const QString &output, const std::function<QStringList(const QString &result)> &arguments,
                       const StepContext &context, std::optional<double> timeout, const QString &logLine);
void runSips(const QString &to, const QString &input, const QString &output, const StepContext &context);

// LibreOffice
void runLibreOffice(const QString &from, const QString &to, const QString &input, const QString &output,
                    const StepContext &context);
std::optional<QString> libreOfficeImportFilter(const QString &from, const QString &to);
QString libreOfficeExportFilter(const QString &from, const QString &to);
QString libreOfficeProfileURL();

// document tools
void runPandoc(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context);
void runTextutil(const QString &from, const QString &to, const QString &input, const QString &output,
                 const StepContext &context);
void convertMSGToEML(const QString &input, const QString &output, const StepContext &context);

// comic archives
void extractArchive(const QString &archive, const QString &folder, const QString &extractor,
                    const StepContext &context);
QStringList comicPageImages(const QString &folder);
void packArchive(const QString &folder, const QString &archive, const QString &packer, const StepContext &context);

} // namespace ConversionEngine
