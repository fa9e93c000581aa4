#pragma once

#include "core/process/ChildEnvironment.h"
#include "core/process/ChildOptions.h"
#include "core/process/CommandResult.h"
#include "core/process/DetachedChild.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// Every external program Velmora starts goes through here, so that each one
// gets argv entries (never a shell line), no standard input, a process group
// that cancellation and quitting can end as a whole, and a controlled
// environment.
namespace CommandRunner {

using LineCallback = std::function<void(const QString &)>;

// Runs the program to its end. A non-zero exit is a result for the caller to
// judge; failing to start it throws PlatformError, and a stop request ends its
// whole process group (TERM, then KILL after 3 s) and throws
// CancellationError. Line callbacks run on reader threads. The program gets
// `environment`: by default the cleared one of an engine; only the shells
// that look tools up and install them pass ChildEnvironment::user().
// `options` bound the child's memory.
CommandResult run(const QString &executable, const QStringList &arguments,
                  std::optional<double> timeout = std::nullopt, LineCallback onStdoutLine = {},
                  LineCallback onStderrLine = {}, std::stop_token stopToken = {},
                  const ChildEnvironment &environment = ChildEnvironment::engine(), const ChildOptions &options = {});

// Starts a program meant to outlive Velmora, in a session of its own that
// quitting does not end; see DetachedChild. Throws PlatformError when it
// cannot be found or executed.
std::shared_ptr<DetachedChild> startDetached(const QString &executable, const QStringList &arguments,
                                             const QString &outputPath);

// A bare name along the child PATH, or a path tested for execute permission.
// Throws PlatformError(ENOENT).
QString resolveExecutable(const QString &name);

// The first `limit` characters of `line` and "…", ending at a word boundary
// when the line has one in reach; the line itself when it fits.
QString headOf(const QString &line, qsizetype limit);

// One-line diagnosis of a program that failed to start.
QString startupProblem(const CommandResult &result);
// The last `limit` lines of what the program said on standard error (else
// standard output), at most 700 characters, or its exit status: the detail of
// an error message.
QString summarize(const CommandResult &result, int limit);

// The user's environment as a shell child gets it; its PATH is every child's.
const QHash<QString, QString> &childEnvironment();

// Stops every process group still running (the application calls this when it
// quits): SIGTERM now, SIGKILL to survivors after `graceSeconds`.
void terminateAllProcessGroups(double graceSeconds = 3.0);

} // namespace CommandRunner
