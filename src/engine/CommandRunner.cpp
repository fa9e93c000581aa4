/*
 * Each entry point either throws a POSIX PlatformError or returns a fixed value. run first calls
 * resolveExecutable, which throws ENOENT for any name. The two summaries give only exit-code text,
 * the environment is one shared empty map, and terminating process groups does nothing.
 */
#include "engine/CommandRunner.h"

#include "engine/Errors.h"

#include <cerrno>

// Placeholder until the process runner lands.
namespace CommandRunner {

CommandResult run(const QString &executable, const QStringList &, std::optional<double>, LineCallback, LineCallback,
                  std::stop_token)
{
    resolveExecutable(executable);
    throw PlatformError::posix(ENOSYS);
}

QString resolveExecutable(const QString &) { throw PlatformError::posix(ENOENT); }
QString startupProblem(const CommandResult &result) { return QStringLiteral("exit code %1").arg(result.exitCode); }
QString summarize(const CommandResult &result, int) { return QStringLiteral("exit code %1").arg(result.exitCode); }
// A function-local static, built once, so every call returns the same reference.
const QHash<QString, QString> &childEnvironment()
{
    static const QHash<QString, QString> env;
    return env;
}
void terminateAllProcessGroups(double) {}

} // namespace CommandRunner
