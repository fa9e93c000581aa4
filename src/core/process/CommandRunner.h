#pragma once

#include "core/process/CommandResult.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

// The one way any part of Velmora starts an external program: by absolute
// path, argv entries (no shell), standard input from /dev/null, a process
// group of its own and a controlled environment.
namespace CommandRunner {

using LineCallback = std::function<void(const QString &)>;

// Runs the program and returns its result; a non-zero exit is a result, not an
// error. Throws PlatformError (lookup, pipe or spawn failure) or
// CancellationError (the stop token fired: the whole process group was
// terminated, then killed 3 seconds later if still running). Line callbacks
// run on reader threads.
CommandResult run(const QString &executable, const QStringList &arguments,
                  std::optional<double> timeout = std::nullopt, LineCallback onStdoutLine = {},
                  LineCallback onStderrLine = {}, std::stop_token stopToken = {});

// A bare name along the child PATH, or a path tested for execute permission.
// Throws PlatformError(ENOENT).
QString resolveExecutable(const QString &name);

// One-line diagnosis of a program that failed to start.
QString startupProblem(const CommandResult &result);
// Tail of the program's complaint (every caller passes 6).
QString summarize(const CommandResult &result, int limit);

// The environment every child gets.
const QHash<QString, QString> &childEnvironment();

// Stops every process group still running (the application calls this when it
// quits): SIGTERM now, SIGKILL to survivors after `graceSeconds`.
void terminateAllProcessGroups(double graceSeconds = 3.0);

} // namespace CommandRunner
