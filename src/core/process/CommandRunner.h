#pragma once

#include "core/process/ChildOptions.h"
#include "core/process/CommandResult.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

// Every external program Velmora starts goes through here, so that each one
// gets argv entries (never a shell line), no standard input, a process group
// that cancellation and quitting can end as a whole, and the same environment.
namespace CommandRunner {

using LineCallback = std::function<void(const QString &)>;

// Runs the program to its end. A non-zero exit is a result for the caller to
// judge; failing to start it throws PlatformError, and a stop request ends its
// whole process group (TERM, then KILL after 3 s) and throws
// CancellationError. Line callbacks run on reader threads. `options` bound
// the child's memory and add to its environment.
CommandResult run(const QString &executable, const QStringList &arguments,
                  std::optional<double> timeout = std::nullopt, LineCallback onStdoutLine = {},
                  LineCallback onStderrLine = {}, std::stop_token stopToken = {}, const ChildOptions &options = {});

// A bare name along the child PATH, or a path tested for execute permission.
// Throws PlatformError(ENOENT).
QString resolveExecutable(const QString &name);

// One-line diagnosis of a program that failed to start.
QString startupProblem(const CommandResult &result);
// The last `limit` lines of what the program said on standard error (else
// standard output), at most 700 characters, or its exit status: the detail of
// an error message.
QString summarize(const CommandResult &result, int limit);

// The environment every child gets.
const QHash<QString, QString> &childEnvironment();

// Stops every process group still running (the application calls this when it
// quits): SIGTERM now, SIGKILL to survivors after `graceSeconds`.
void terminateAllProcessGroups(double graceSeconds = 3.0);

} // namespace CommandRunner
