#pragma once

#include "core/process/ChildOptions.h"
#include "core/process/CommandResult.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class ChildEnvironment;
class PipeBuffer;

// One started program: its process group, the two pipe readers, the waiter
// and the stop timers. Shared by all of them; the last one to finish releases
// it, so a pending timer may keep it after the run has returned.
class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
public:
    using LineCallback = std::function<void(const QString &)>;
    using Completion = std::function<void(CommandResult)>;

    static std::shared_ptr<ChildProcess> create();

    // Spawns `executable` (an absolute path) with `environment` in a process group of its own and
    // returns once the readers, the waiter and the timeout are under way.
    // `completion` runs exactly once, later, on the waiter's thread, after the
    // last line callback. Throws CancellationError when already cancelled, and
    // PlatformError for pipe and spawn failures.
    void start(const QString &executable, const QStringList &arguments, const ChildEnvironment &environment,
               std::optional<double> timeout,
               LineCallback onStdoutLine, LineCallback onStderrLine, Completion completion,
               const ChildOptions &options = {});

    // SIGTERM to the group now, SIGKILL 3 seconds later.
    void cancel();
    // The timeout: like cancel() but marks the run timed out; nothing once the child has exited.
    void stopForTimeout();
    // Signals the child's process group (or the child alone when that fails),
    // never after the child has exited, since its id may be reused by then.
    void signalGroup(int signal);

    bool isCancelled() const;

private:
    struct ReaderGroup;

    ChildProcess() = default;

    void readPipe(int fd, PipeBuffer &buffer);
    void waitForExit(const std::shared_ptr<ReaderGroup> &readers, const std::shared_ptr<PipeBuffer> &output,
                     const std::shared_ptr<PipeBuffer> &error, const Completion &completion);
    // Runs `action` after `seconds` on a timer thread, unless the child has exited by then.
    void runLater(double seconds, void (ChildProcess::*action)());
    void killGroup();
    bool stopReadingRequested() const;

    mutable std::mutex m_lock;
    std::condition_variable m_exitedChanged;
    pid_t m_pid = 0;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_exited = false;
    bool m_stopReading = false;
};
