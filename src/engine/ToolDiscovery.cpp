/*
 * Answers the engine's tool queries with empty or absent results, so no tool path resolves, no
 * health problem is reported and no tool counts as working. runTool always throws a missing-tool
 * failure for the tool it is asked to run.
 */
#include "engine/ConversionEngine.h"

#include "engine/ConversionFailure.h"

// Placeholder until tool discovery lands.
namespace ConversionEngine {

QStringList commonExecutablePaths(const QString &) { return {}; }
std::optional<QString> resolvedToolPath(const QString &, const ToolPaths &, std::stop_token) { return std::nullopt; }
std::optional<QString> healthProblem(const QString &, const QStringList &, std::stop_token) { return std::nullopt; }
QList<ToolStatus> checkTools(const ToolPaths &, std::stop_token) { return {}; }
QSet<QString> workingToolIDs(const ToolPaths &, std::stop_token) { return {}; }

// Throws for the first requirement, in plan order, whose tool is not in the context's installed
// set. It returns normally when every tool is present or the plan has no requirements.
void checkRequirements(const StepPlan &plan, const StepContext &context)
{
    for (const StepToolRequirement &requirement : plan.requirements())
        if (!context.installedTools.contains(requirement.toolID))
            throw ConversionFailure::missingTool(requirement.toolID, QString());
}

CommandResult runTool(const QString &toolID, const QStringList &, const StepContext &, std::optional<double>,
                      CommandRunner::LineCallback, CommandRunner::LineCallback, std::optional<QString>)
{
    throw ConversionFailure::missingTool(toolID, QString());
}

} // namespace ConversionEngine
