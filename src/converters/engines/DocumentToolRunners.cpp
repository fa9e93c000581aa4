// The document tool steps: pandoc, textutil and msgconvert.
#include "converters/engines/EngineRunners.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/FormatSets.h"
#include "core/ToolResultMapping.h"

#include <QFileInfo>

namespace ConversionEngine {

namespace {

constexpr double pandocTimeout = 600;

// pandoc downloads the remote images a document names when it embeds them
// (HTML, DOCX, ODT, EPUB). Conversions stay on this machine: every request is
// sent to a proxy address on the loopback interface where nothing listens, so
// it fails at once and pandoc keeps the image's description. The shell text is
// constant; the program and its arguments arrive as positional parameters.
const QString &offlineLauncher()
{
    static const QString script = QStringLiteral(
        "export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 "
        "HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9 "
        "no_proxy= NO_PROXY=; exec \"$0\" \"$@\"");
    return script;
}

QString baseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

} // namespace

void runPandoc(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context)
{
    const auto reader = FormatSets::pandocReaders().constFind(from);
    const auto writer = FormatSets::pandocWriters().constFind(to);
    if (reader == FormatSets::pandocReaders().cend() || writer == FormatSets::pandocWriters().cend())
        throw ConversionFailure::unsupportedStep(from, to);

    QStringList arguments = {"--from", *reader, "--to", *writer, "--standalone", "--resource-path",
                             QFileInfo(input).absolutePath()};
    // Debian's pandoc 2.17 predates "--embed-resources"; "--self-contained" is
    // the same switch there and is still accepted by pandoc 3.
    if (FormatSets::pandocEmbedTargets().contains(to))
        arguments << "--self-contained";
    if (to == QLatin1String("epub") || to == QLatin1String("epub2") || to == QLatin1String("epub3"))
        arguments << "--metadata" << QStringLiteral("title=") + baseName(input);
    arguments << "--output" << output << input;

    const QString toolID = QStringLiteral("pandoc");
    context.logLine(toolID + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    const QStringList launch = QStringList{"-c", offlineLauncher(), *executable} + arguments;
    ToolResultMapping::check(toolID, CommandRunner::run(CommandRunner::resolveExecutable(QStringLiteral("/bin/sh")),
                                                        launch, pandocTimeout, {}, {}, context.stopToken));
}

void runTextutil(const QString &from, const QString &to, const QString &input, const QString &output,
                 const StepContext &context)
{
    QStringList arguments;
    if (from == QLatin1String("txt"))
        arguments << "-inputencoding" << "UTF-8";
    arguments << "-convert" << (to == QLatin1String("htm") ? QStringLiteral("html") : to) << "-output" << output
              << input;
    runTool(QStringLiteral("textutil"), arguments, context);
}

void convertMSGToEML(const QString &input, const QString &output, const StepContext &context)
{
    runTool(QStringLiteral("msgconvert"), {"--outfile", output, input}, context);
}

} // namespace ConversionEngine
