#pragma once

#include "core/process/CommandResult.h"
#include "core/process/CommandRunner.h"
#include "core/EngineTool.h"
#include "core/StepContext.h"
#include "core/StepRunner.h"
#include "core/catalog/Conversion.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <stop_token>

// The conversion core: planner, tool checks, driver and file helpers. It keeps
// no state. The converters' step operations live in the same namespace in
// src/converters; the driver reaches them only through StepDispatch.h.
// Paths are absolute file-system paths.
namespace ConversionEngine {

// --- formats and planning ---------------------------------------------------

// Equal extensions, or one of the alias pairs (jpg/jpeg, tif/tiff, htm/html,
// aif/aiff, md/markdown, mpg/mpeg). No case folding.
bool sameFormat(const QString &a, const QString &b);

// The step that performs one hop, or none when nothing can.
std::optional<StepPlan> plan(const QString &from, const QString &to, const QSet<QString> &installedTools);

// --- tool discovery ---------------------------------------------------------

// Usual install locations of a tool, in search order.
QStringList commonExecutablePaths(const QString &toolID);
// The user's override alone when set, else the usual locations, else a login
// shell lookup. Never throws.
std::optional<QString> resolvedToolPath(const QString &toolID, const ToolPaths &toolPaths,
                                        std::stop_token stopToken = {});
// Test start of a found tool; the problem text, or none when it starts.
std::optional<QString> healthProblem(const QString &executable, const QStringList &arguments,
                                     std::stop_token stopToken = {});
// The status of every known tool, in list order; the tools are checked in
// parallel. An engine whose conversions run in the sandbox is test-started in
// it, by the sandbox answer BubblewrapCheck last kept, so that one that
// starts only outside it (a wrapper script whose program the sandbox does not
// show) is found broken, the problem saying so.
QList<ToolStatus> checkTools(const ToolPaths &toolPaths, std::stop_token stopToken = {});
// Where each known tool lies, in list order, from the overrides and the
// usual folders alone: no login shell is asked and no tool is started, so it
// costs a few file checks. The tools' own start is left to checkTools.
QList<ToolStatus> locateTools(const ToolPaths &toolPaths);
// The ids of the tools found without a problem.
QSet<QString> workingToolIDs(const ToolPaths &toolPaths, std::stop_token stopToken = {});
// The gate in front of every planned step: missingTool or brokenTool when a
// required tool was not working at the start of the conversion.
void checkRequirements(const StepPlan &plan, const StepContext &context);

// The standard tool-step sequence: logs `logLine` (the tool id and the
// arguments joined by spaces when absent; nothing when it is empty), resolves
// the tool, runs it and maps
// the result (timedOut, exit 0, missing library -> brokenTool, out of
// memory, otherwise commandFailed). The tool runs under its memory bound,
// with `variables` added to its environment; `memoryBound`, when given,
// replaces the tool's usual bound for this run. Returns the result of a
// successful run.
CommandResult runTool(const QString &toolID, const QStringList &arguments, const StepContext &context,
                      std::optional<double> timeout = std::nullopt,
                      CommandRunner::LineCallback onStdoutLine = {},
                      CommandRunner::LineCallback onStderrLine = {},
                      std::optional<QString> logLine = std::nullopt,
                      QList<QPair<QString, QString>> variables = {},
                      std::optional<MemoryBound> memoryBound = std::nullopt);

// --- the driver -------------------------------------------------------------

// Takes one file through a catalog conversion and returns the output path.
// Runs on the calling (worker) thread; `log` and `progress` are delivered on
// the main thread. Throws ConversionFailure or PlatformError.
QString convert(const QString &input, const Conversion &conversion,
                const std::optional<QString> &outputDirectory,
                const std::optional<QSet<QString>> &installedTools, const ToolPaths &toolPaths,
                LogCallback log, ProgressCallback progress, std::stop_token stopToken = {});

// The output path convert() would choose for `input` (first free name).
QString outputURL(const QString &input, const QString &target, const QString &folder);

// One hop: plan, check requirements, dispatch.
void runPlannedStep(const QString &from, const QString &to, const QString &input, const QString &output,
                    const StepContext &context);

// --- temporary items and file helpers ----------------------------------------

// "Velmora-<UUID>.<extension>" in the temporary folder; creates nothing.
QString temporaryFileURL(const QString &extension);
// "Velmora-<UUID>" in the temporary folder; creates nothing.
QString temporaryDirectoryURL();
// Creates a new temporary folder (mode 0700), its name ending in `suffix`
// (".iconset", say). Throws PlatformError. Steps make theirs through
// TemporaryItems::newFolder(), which also marks it in use.
QString makeTemporaryDirectory(const QString &suffix = QString());
// Removes each item (folders with their content); ignores every error.
void cleanupTemporary(const QStringList &paths);
// Removes this user's "Velmora-<UUID>" items (and "Velmora-<UUID>.iconset"
// folders: the names made there) in the temporary folder that nothing has
// changed for a day, the private folders
// whose lock no running process holds (see FolderLock), and the hidden
// outputs that runs which ended in the middle of a conversion left beside
// their destination: what a run that crashed left behind. Other names that
// begin with "Velmora-" are not ours and stay. The application calls it
// when it starts.
void removeStaleTemporaryItems();
// Copies `source` to `destination`, removing what is there first.
void copyFile(const QString &source, const QString &destination);
// Moves `source` to `destination` (copy then remove across file systems),
// removing what is there first.
void replaceItem(const QString &destination, const QString &source);

} // namespace ConversionEngine
