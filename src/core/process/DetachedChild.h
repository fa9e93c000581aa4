#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

// A program started to outlive Velmora (a terminal window running an
// installer): its own session, so quitting does not end it. Starting fails
// when the program cannot be executed; afterwards the owner may ask whether
// it has ended and how. The child is reaped either way, also when the owner
// lets go of it while it still runs.
class DetachedChild {
public:
    // Standard input from /dev/null; standard output and error appended to
    // `outputPath` (created 0600 when missing). Throws PlatformError when the
    // file cannot be opened or the program cannot be started.
    static std::shared_ptr<DetachedChild> start(const QString &executable, const QStringList &arguments,
                                                const QString &outputPath);
    ~DetachedChild();
    DetachedChild(const DetachedChild &) = delete;
    DetachedChild &operator=(const DetachedChild &) = delete;

    // Nothing while it runs; its exit status once it has ended (128 plus the
    // signal's number when a signal ended it). Never waits.
    std::optional<int> exitCode();

private:
    explicit DetachedChild(pid_t pid) : m_pid(pid) {}

    std::mutex m_lock;
    pid_t m_pid;
    std::optional<int> m_exitCode;
};
