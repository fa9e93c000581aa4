#include "core/ToolResultMapping.h"

#include "core/process/CommandRunner.h"
#include "core/ConversionFailure.h"
#include "core/EngineTool.h"

namespace ToolResultMapping {

void check(const QString &toolID, const CommandResult &result)
{
    check(toolID, result, [](const CommandResult &failed) { return CommandRunner::summarize(failed, 6); });
}

void check(const QString &toolID, const CommandResult &result,
           const std::function<QString(const CommandResult &)> &describe)
{
    if (result.timedOut)
        throw ConversionFailure::timedOut(EngineTool::lookup(toolID).name);
    if (result.exitCode == 0)
        return;
    // The macOS loader's words, and the Linux loader's.
    if (result.error.contains(QLatin1String("Library not loaded")) || result.error.contains(QLatin1String("dyld["))
        || result.error.contains(QLatin1String("error while loading shared libraries")))
        throw ConversionFailure::brokenTool(toolID, CommandRunner::startupProblem(result));
    throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, describe(result));
}

QString missingToolHint()
{
    return QStringLiteral("Install it from Engine Setup or set its path in Preferences.");
}

} // namespace ToolResultMapping
