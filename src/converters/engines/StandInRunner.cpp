#include "converters/engines/StandInRunner.h"

#include "converters/engines/EngineSandbox.h"
#include "core/AppPaths.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/EngineMemoryBounds.h"
#include "core/EngineTool.h"
#include "core/TemporaryItems.h"
#include "core/ToolResultMapping.h"
#include "core/process/CommandRunner.h"

#include <QDir>
#include <QFileInfo>

namespace StandInRunner {

namespace {

// What a stand-in says of a picture it read otherwise than the file has it
// (lines "sips: note: …" on standard error of a successful run) goes to the log.
void logNotes(const QString &toolID, const CommandResult &result, const StepContext &context)
{
    const QString prefix = toolID + QStringLiteral(": note: ");
    for (const QStringView line : QStringView(result.error).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            context.logLine(QStringLiteral("Note: ") + line.mid(prefix.size()).trimmed().toString());
}

} // namespace

void run(const QString &toolID, const QString &input, Source source, const QString &output,
         const Arguments &arguments, const StepContext &context, std::optional<QString> logLine)
{
    TemporaryItems cleanup;
    const QString work = cleanup.newFolder();
    EngineSandbox sandbox(work);
    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(toolID).name)) {
        context.logLine(*note);
        logNotes(toolID,
                 ConversionEngine::runTool(toolID, arguments(output), context, std::nullopt, {}, {}, std::move(logLine)),
                 context);
        return;
    }

    if (source == Source::document)
        sandbox.addDocument(input);
    else
        sandbox.addInput(input);
    // The tools in libexec/velmora and the modules they load from
    // lib/velmora, in the build tree and installed alike: those two folders,
    // never the prefix that holds them, which may be the home folder.
    const QString helpers = QFileInfo(AppPaths::helperDirectory()).canonicalFilePath();
    if (!helpers.isEmpty()) {
        sandbox.addProgramFolder(helpers);
        sandbox.addProgramFolder(QDir::cleanPath(helpers + QStringLiteral("/../../lib/velmora")));
    }
    // The tools write beside their output and rename: the output goes into
    // the private folder, under its own name, and is moved out afterwards.
    const QString produced = QDir(work).filePath(QFileInfo(output).fileName());
    const QStringList commandLine = arguments(produced);

    const QString line = logLine.value_or(toolID + QLatin1Char(' ') + commandLine.join(QLatin1Char(' ')));
    if (!line.isEmpty())
        context.logLine(line);
    const std::optional<QString> executable =
        ConversionEngine::resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    const EngineSandbox::Command command = sandbox.command(*executable, commandLine);
    const CommandResult result =
        CommandRunner::run(command.program, command.arguments, std::nullopt, {}, {}, context.stopToken,
                           command.environment, EngineMemoryBounds::optionsFor(toolID));
    ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
    logNotes(toolID, result, context);
    if (QFileInfo::exists(produced))
        ConversionEngine::replaceItem(output, produced);
}

} // namespace StandInRunner
