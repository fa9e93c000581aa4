/*
 * Finds the executable of each engine tool and tests whether it starts the way its conversions
 * start it. A path comes from the user's override, else from a fixed list of usual folders, else
 * from a login shell's `command -v`. A found tool is then started with its health arguments, in
 * the engines' sandbox when its conversions run there. checkTools runs this for every defined tool
 * at once and workingToolIDs keeps the ids that pass. checkRequirements repeats it at step time
 * for a plan's tools outside that set, and runTool starts one tool for a step in a private HOME.
 */
#include "core/AppPaths.h"
#include "core/ConversionEngine.h"
#include "core/EngineMemoryBounds.h"
#include "core/EngineSandboxNeeds.h"
#include "core/ToolResultMapping.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/TemporaryItems.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/ProgramView.h"
#include "core/process/SandboxLayout.h"

#include <QDir>
#include <QFile>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLoginShellTimeout = 15;
constexpr double kHealthCheckTimeout = 45;

// A file (not a folder) that this user may execute.
bool isExecutableFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    // stat follows links, so a link to an executable counts; folders are refused because X_OK on a
    // folder only means it can be searched.
    if (stat(encoded.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return access(encoded.constData(), X_OK) == 0;
}

QString homeRelative(const QString &path)
{
    // `path` must begin with '/': "/perl5/bin/msgconvert" becomes the home folder followed by
    // that.
    return QDir::homePath() + path;
}

// The name quoted for a POSIX shell: 'it'\''s'.
QString shellQuoted(const QString &text)
{
    // The tool id goes into a `sh -c` string, and quoting keeps it one literal word, so spaces or
    // ';' in it are not read as shell syntax.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> loginShellLookup(const QString &toolID, std::stop_token stopToken)
{
    try {
        const QString shell = CommandRunner::resolveExecutable(QStringLiteral("/bin/sh"));
        // `-l` makes the shell read the login profile, so folders added to PATH there count.
        const CommandResult result = CommandRunner::run(
            shell, {QStringLiteral("-lc"), QStringLiteral("command -v ") + shellQuoted(toolID)}, kLoginShellTimeout,
            {}, {}, stopToken, ChildEnvironment::user()); // the login profile reads HOME and the user's settings
        if (result.exitCode != 0)
            return std::nullopt;
        const QString path = result.output.trimmed();
        // Only an absolute path is accepted: for a builtin, a function or an alias, `command -v`
        // prints a name or a definition instead.
        if (path.startsWith(QLatin1Char('/')))
            return path;
    } catch (const std::exception &) {
    }
    // Any exception from starting or running the shell also ends as not found.
    return std::nullopt;
}

} // namespace

namespace ConversionEngine {

QStringList commonExecutablePaths(const QString &toolID)
{
    QStringList paths;
    // The app's own helper is listed first for system tools, so it is found before any copy in the
    // folders below.
    if (EngineTool::systemToolIDs().contains(toolID))
        paths << AppPaths::helperDirectory() + QLatin1Char('/') + toolID;
    if (toolID == QLatin1String("soffice")) {
        paths << QStringLiteral("/Applications/LibreOffice.app/Contents/MacOS/soffice")
              << homeRelative(QStringLiteral("/Applications/LibreOffice.app/Contents/MacOS/soffice"));
    } else if (toolID == QLatin1String("msgconvert")) {
        paths << QStringLiteral("/opt/homebrew/opt/perl/bin/msgconvert")
              << QStringLiteral("/home/linuxbrew/.linuxbrew/opt/perl/bin/msgconvert")
              << QStringLiteral("/usr/local/opt/perl/bin/msgconvert")
              << homeRelative(QStringLiteral("/perl5/bin/msgconvert"));
    }
    // locatedToolPath takes the first executable entry, so earlier folders shadow later ones.
    static const QStringList directories = {
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/sbin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/sbin"),
    };
    for (const QString &directory : directories)
        paths << directory + QLatin1Char('/') + toolID;
    // Debian's ImageMagick 6 takes the same arguments under another name.
    if (toolID == QLatin1String("magick"))
        paths << QStringLiteral("/usr/bin/convert-im6.q16");
    paths.removeDuplicates();
    return paths;
}

namespace {

// The override when one is set (found or not), else the first of the usual
// places holding the tool; none when neither settles it.
std::optional<std::optional<QString>> locatedToolPath(const QString &toolID, const ToolPaths &toolPaths)
{
    // The outer optional says whether the answer is settled, the inner one holds the path. A
    // non-empty override settles it even when it is not executable: the result {nullopt} keeps
    // resolvedToolPath from asking the shell. A blank or all-space override counts as unset.
    if (auto it = toolPaths.constFind(toolID); it != toolPaths.constEnd()) {
        const QString overridden = it->trimmed();
        if (!overridden.isEmpty())
            return isExecutableFile(overridden) ? std::optional<QString>(overridden) : std::nullopt;
    }
    for (const QString &candidate : commonExecutablePaths(toolID))
        if (isExecutableFile(candidate))
            return std::optional<QString>(candidate);
    // Outer none: no override and no usual place holds it.
    return std::nullopt;
}

} // namespace

std::optional<QString> resolvedToolPath(const QString &toolID, const ToolPaths &toolPaths, std::stop_token stopToken)
{
    if (std::optional<std::optional<QString>> located = locatedToolPath(toolID, toolPaths))
        return *located;
    return loginShellLookup(toolID, stopToken);
}

QList<ToolStatus> locateTools(const ToolPaths &toolPaths)
{
    QList<ToolStatus> statuses;
    for (const EngineTool &tool : EngineTool::definitions())
        statuses.append(ToolStatus{tool, locatedToolPath(tool.id, toolPaths).value_or(std::nullopt), std::nullopt});
    return statuses;
}

namespace {

// Why a test start that ran is not healthy, or none: it ends with 0, or with
// the tool's usage status having printed its usage.
std::optional<QString> answerProblem(const CommandResult &result, std::optional<int> usageStatus)
{
    // A timeout is tested before the exit code, so it is always a problem.
    if (result.timedOut)
        return CommandRunner::startupProblem(result);
    // With a usage status of 1, exit 1 with printed output passes, while exit 1 with no output, or
    // exit 2, is a problem.
    if (result.exitCode == 0 || (usageStatus && result.exitCode == *usageStatus && !result.output.isEmpty()))
        return std::nullopt;
    return CommandRunner::startupProblem(result);
}

std::optional<QString> startProblem(const QString &executable, const QStringList &arguments,
                                    std::optional<int> usageStatus, std::stop_token stopToken)
{
    try {
        const CommandResult result = CommandRunner::run(executable, arguments, kHealthCheckTimeout, {}, {}, stopToken);
        return answerProblem(result, usageStatus);
    } catch (const std::exception &error) {
        // An exception becomes the problem's text instead of escaping, so one tool cannot end the
        // check of the others.
        return errorMessage(error);
    }
}

} // namespace

std::optional<QString> healthProblem(const QString &executable, const QStringList &arguments,
                                     std::stop_token stopToken)
{
    return startProblem(executable, arguments, std::nullopt, stopToken);
}

namespace {

// The health check in the sandbox the tool's conversions get: the system's
// folders and the tool's own settings there, its own account where it needs
// one, the program with what it runs by path (a wrapper script's program,
// its interpreter), and a private folder as HOME, TMPDIR and working folder.
std::optional<QString> sandboxedHealthProblem(const EngineTool &tool, const QString &executable,
                                              std::stop_token stopToken)
{
    try {
        // Its destructor removes the folder and whatever the test left in it, also when an
        // exception is caught below.
        TemporaryItems cleanup;
        const QString folder = cleanup.newFolder();
        // The tool's HOME and TMPDIR is this subfolder, leaving room beside it for the account
        // file.
        const QString temporary = folder + QStringLiteral("/tmp");
        QDir().mkpath(temporary);
        QStringList sandbox = SandboxLayout::baseArguments();
        // --ro-bind-try skips a settings path that does not exist here, so its absence does not
        // fail the test.
        for (const QString &settings : EngineSandboxNeeds::systemSettings(tool.id))
            sandbox << "--ro-bind-try" << settings << settings;
        if (EngineSandboxNeeds::needsOwnAccount(tool.id)) {
            const QString account = folder + QStringLiteral("/passwd");
            QFile file(account);
            const QByteArray entry = EngineSandboxNeeds::ownAccountEntry(temporary);
            // NewOnly refuses a file that already exists, and a short write fails as well, since
            // the file is bound over /etc/passwd.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(entry) != entry.size())
                throw PlatformError(QStringLiteral("cannot write the sandbox's account file"));
            file.close();
            sandbox << "--ro-bind" << account << QStringLiteral("/etc/passwd");
        }
        // The folder is bound at its own path and made the working folder; `--` ends bwrap's
        // options, so the health arguments reach the program unchanged.
        sandbox << ProgramView::arguments(executable) << "--bind" << folder << folder << "--chdir" << folder << "--"
                << executable << *tool.healthArguments;
        const CommandResult result =
            CommandRunner::run(CommandRunner::resolveExecutable(QStringLiteral("bwrap")), sandbox, kHealthCheckTimeout,
                               {}, {}, stopToken, ChildEnvironment::engineAt(temporary));
        return answerProblem(result, tool.healthUsageStatus);
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
}

// Why a found tool does not start as its conversions start it: an engine
// that runs in the sandbox is tried there (a wrapper script that works only
// outside it is broken for every conversion), and outside as well when it
// fails there, to tell a broken program from one the sandbox stops.
std::optional<QString> toolProblem(const EngineTool &tool, const QString &executable, std::stop_token stopToken)
{
    // A tool without health arguments is never started here and counts as healthy.
    if (!tool.healthArguments)
        return std::nullopt;
    // A single unconfined start is the whole test when the tool runs outside the sandbox in its
    // conversions, or when BubblewrapCheck::current() tests true.
    if (!EngineSandboxNeeds::runsInSandbox(tool.id) || BubblewrapCheck::current())
        return startProblem(executable, *tool.healthArguments, tool.healthUsageStatus, stopToken);
    const std::optional<QString> confined = sandboxedHealthProblem(tool, executable, stopToken);
    // Passing in the sandbox settles it, and the unconfined start is skipped.
    if (!confined)
        return std::nullopt;
    if (std::optional<QString> problem =
            startProblem(executable, *tool.healthArguments, tool.healthUsageStatus, stopToken))
        return problem;
    // The program starts outside but not inside, so the sandbox's problem is reported, marked as
    // such.
    return QStringLiteral("in the engines' sandbox: ") + *confined;
}

} // namespace

QList<ToolStatus> checkTools(const ToolPaths &toolPaths, std::stop_token stopToken)
{
    const QList<EngineTool> &tools = EngineTool::definitions();
    std::vector<std::future<ToolStatus>> checks;
    checks.reserve(tools.size());
    for (const EngineTool &tool : tools) {
        // One thread per tool; the references to the tool and to toolPaths stay valid because
        // every future is waited on below before returning.
        checks.push_back(std::async(std::launch::async, [&tool, &toolPaths, stopToken] {
            ToolStatus status{tool, resolvedToolPath(tool.id, toolPaths, stopToken), std::nullopt};
            if (status.resolvedPath)
                status.problem = toolProblem(tool, *status.resolvedPath, stopToken);
            return status;
        }));
    }
    QList<ToolStatus> statuses;
    statuses.reserve(tools.size());
    // Collecting in definitions' order keeps the statuses in that order, whichever check finishes
    // first.
    for (auto &check : checks)
        statuses.append(check.get());
    return statuses;
}

QSet<QString> workingToolIDs(const ToolPaths &toolPaths, std::stop_token stopToken)
{
    QSet<QString> working;
    // A tool counts only when it was found and its start test found nothing; one without health
    // arguments only needs to be found.
    for (const ToolStatus &status : checkTools(toolPaths, stopToken))
        if (status.resolvedPath && !status.problem)
            working.insert(status.id());
    return working;
}

void checkRequirements(const StepPlan &plan, const StepContext &context)
{
    // Returns only when every requirement is in installedTools; the first one that is not ends in
    // a throw.
    for (const StepToolRequirement &requirement : plan.requirements()) {
        if (context.installedTools.contains(requirement.toolID))
            continue;
        const EngineTool tool = EngineTool::lookup(requirement.toolID);
        const auto path = resolvedToolPath(tool.id, context.toolPaths, context.stopToken);
        // A tool that is found but fails its start test is reported as broken, with that test's
        // problem.
        if (path) {
            if (auto problem = toolProblem(tool, *path, context.stopToken))
                throw ConversionFailure::brokenTool(tool.id, *problem);
        }
        const QString hint = tool.installCommand
            ? QStringLiteral("Install it from Engine Setup, or run `") + *tool.installCommand
                + QStringLiteral("` in Terminal.")
            : QStringLiteral("It should be part of macOS; check the path in Preferences.");
        // A tool that is not found, or is found and passes its test, is reported as missing with
        // an install hint.
        throw ConversionFailure::missingTool(tool.id, hint);
    }
}

CommandResult runTool(const QString &toolID, const QStringList &arguments, const StepContext &context,
                      std::optional<double> timeout, CommandRunner::LineCallback onStdoutLine,
                      CommandRunner::LineCallback onStderrLine, std::optional<QString> logLine,
                      QList<QPair<QString, QString>> variables, std::optional<MemoryBound> memoryBound)
{
    // An empty log line means the step logs nothing of its own.
    const QString line = logLine.value_or(toolID + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    // Without `logLine`, the line is the tool id and its arguments joined by spaces, such as
    // "magick in.png out.jpg".
    if (!line.isEmpty())
        context.logLine(line);

    // Found the same way as in the checks, with no start test here; a tool that cannot be found
    // throws after its command line was logged.
    const auto path = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!path)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());

    // The engine's HOME and TMPDIR: a private folder that goes away with
    // whatever the engine left there, even when it was killed.
    TemporaryItems cleanup;
    const QString home = cleanup.newFolder();
    ChildEnvironment::Variables environment = ChildEnvironment::engineAt(home).variables();
    // The caller's variables are added on top of the engine environment, for this run only.
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    // An explicit memory bound is used when given; otherwise EngineMemoryBounds supplies the
    // tool's own options.
    const CommandResult result = CommandRunner::run(*path, arguments, timeout, std::move(onStdoutLine),
                                                    std::move(onStderrLine), context.stopToken,
                                                    ChildEnvironment(std::move(environment)),
                                                    memoryBound ? ChildOptions{*memoryBound}
                                                                : EngineMemoryBounds::optionsFor(toolID));
    // The check sees the output with the user's names put back, so a failure it throws quotes
    // them; the caller gets the result as the engine gave it.
    ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
    // The private HOME folder is removed when `cleanup` ends, after the return value is made, and
    // also when the check throws.
    return result;
}

} // namespace ConversionEngine
