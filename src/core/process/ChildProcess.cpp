#include "core/process/ChildProcess.h"

#include "core/Errors.h"
#include "core/process/ArgumentVector.h"
#include "core/process/ChildEnvironment.h"
#include "core/process/ChildSpawn.h"
#include "core/process/PipeBuffer.h"
#include "core/process/ProcessGroupRegistry.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kKillDelaySeconds = 3.0;
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr int kPollMilliseconds = 100;
constexpr size_t kReadBlock = 65536;
// What is kept of a child's standard error: its messages, for the failure
// shown and for what a step looks for in them. A program may print a warning
// for every part of a file made to have millions of parts; its beginning
// and its end are what say why it failed.
constexpr qsizetype kKeptErrorBytes = qsizetype(4) << 20;

PlatformError posixError(int code)
{
    return PlatformError::posix(code > 0 ? code : EIO);
}

std::chrono::steady_clock::time_point deadlineAfter(double seconds)
{
    // Bounded so that an absurd timeout cannot overflow the clock.
    const double bounded = std::clamp(seconds, 0.0, 1.0e9);
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(bounded));
}

void closePipe(const int ends[2])
{
    if (ends[0] >= 0)
        close(ends[0]);
    if (ends[1] >= 0)
        close(ends[1]);
}

int32_t exitCodeOf(int status)
{
    const int signal = status & 0x7f;
    return signal != 0 ? 128 + signal : (status >> 8) & 0xff;
}

} // namespace

// Both pipe readers of one run; the waiter waits for them to finish.
struct ChildProcess::ReaderGroup {
    std::mutex lock;
    std::condition_variable finished;
    int active = 0;

    void enter()
    {
        std::lock_guard guard(lock);
        ++active;
    }
    void leave()
    {
        {
            std::lock_guard guard(lock);
            --active;
        }
        finished.notify_all();
    }
    bool waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock guard(lock);
        return finished.wait_until(guard, deadline, [this] { return active == 0; });
    }
    void wait()
    {
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return active == 0; });
    }
};

std::shared_ptr<ChildProcess> ChildProcess::create()
{
    return std::shared_ptr<ChildProcess>(new ChildProcess());
}

void ChildProcess::start(const QString &executable, const QStringList &arguments, const ChildEnvironment &environment,
                         std::optional<double> timeout,
                         LineCallback onStdoutLine, LineCallback onStderrLine, Completion completion,
                         const ChildOptions &options)
{
    if (isCancelled())
        throw CancellationError();

    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    if (pipe2(outputPipe, O_CLOEXEC) != 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int code = errno;
        closePipe(outputPipe);
        closePipe(errorPipe);
        throw posixError(code);
    }

    const QByteArray path = QFile::encodeName(executable);
    ArgumentVector argv(path, arguments);

    const MemoryBound *bound = options.memoryBound ? &*options.memoryBound : nullptr;

    auto starting = ProcessGroupRegistry::shared().holdWhileStarting();
    // The child dies with this thread, which waits for it in
    // CommandRunner::run: in effect, with Velmora.
    const pid_t child = ChildSpawn::start(path.constData(), argv.data(), environment.block(),
                                          outputPipe[1], errorPipe[1], bound);
    const int spawnError = errno;
    close(outputPipe[1]);
    close(errorPipe[1]);
    if (child < 0) {
        close(outputPipe[0]);
        close(errorPipe[0]);
        throw posixError(spawnError);
    }

    bool cancelledWhileSpawning;
    {
        std::lock_guard guard(m_lock);
        m_pid = child;
        cancelledWhileSpawning = m_cancelled;
    }
    auto self = shared_from_this();
    ProcessGroupRegistry::shared().add(self);
    starting.unlock();
    if (cancelledWhileSpawning)
        signalGroup(SIGTERM);

    auto output = std::make_shared<PipeBuffer>(std::move(onStdoutLine),
                                               options.keepsOutput ? std::nullopt : std::optional<qsizetype>(0));
    auto error = std::make_shared<PipeBuffer>(std::move(onStderrLine), kKeptErrorBytes);
    auto readers = std::make_shared<ReaderGroup>();

    readers->enter();
    std::thread([self, readers, output, fd = outputPipe[0]] {
        self->readPipe(fd, *output);
        readers->leave();
    }).detach();
    readers->enter();
    std::thread([self, readers, error, fd = errorPipe[0]] {
        self->readPipe(fd, *error);
        readers->leave();
    }).detach();

    std::thread([self, readers, output, error, completion = std::move(completion)] {
        self->waitForExit(readers, output, error, completion);
    }).detach();

    if (timeout)
        runLater(*timeout, &ChildProcess::stopForTimeout);
}

void ChildProcess::readPipe(int fd, PipeBuffer &buffer)
{
    std::vector<char> block(kReadBlock);
    pollfd descriptor{fd, POLLIN, 0};
    while (!stopReadingRequested()) {
        const int ready = poll(&descriptor, 1, kPollMilliseconds);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0)
            continue;
        const ssize_t count = read(fd, block.data(), block.size());
        if (count > 0)
            buffer.append(block.data(), count);
        else if (count == 0)
            break;
        else if (errno != EINTR && errno != EAGAIN)
            break;
    }
    close(fd);
}

void ChildProcess::waitForExit(const std::shared_ptr<ReaderGroup> &readers, const std::shared_ptr<PipeBuffer> &output,
                               const std::shared_ptr<PipeBuffer> &error, const Completion &completion)
{
    pid_t child;
    {
        std::lock_guard guard(m_lock);
        child = m_pid;
    }
    // Wait without reaping: while the child is a zombie its id cannot be
    // reused, so it is marked exited before the id is released.
    siginfo_t info{};
    int waited;
    do {
        waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    {
        std::lock_guard guard(m_lock);
        m_exited = true;
    }
    m_exitedChanged.notify_all();

    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    ProcessGroupRegistry::shared().remove(this);

    // A descendant may keep a pipe open after the child is gone: collect for
    // two more seconds at most, then make the readers give up.
    if (!readers->waitUntil(std::chrono::steady_clock::now() + kDrainLimit)) {
        {
            std::lock_guard guard(m_lock);
            m_stopReading = true;
        }
        readers->wait();
    }
    output->flush();
    error->flush();

    int32_t exitCode;
    if (reaped == child)
        exitCode = exitCodeOf(status);
    else if (waited == 0)
        exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    else
        exitCode = -1; // reaped elsewhere: the status is unknown, never report success

    bool timedOut;
    {
        std::lock_guard guard(m_lock);
        timedOut = m_timedOut;
    }
    completion(CommandResult{exitCode, output->text().trimmed(), error->text().trimmed(), timedOut});
}

void ChildProcess::cancel()
{
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
    }
    signalGroup(SIGTERM);
    runLater(kKillDelaySeconds, &ChildProcess::killGroup);
}

void ChildProcess::stopForTimeout()
{
    {
        std::lock_guard guard(m_lock);
        if (m_pid < 1 || m_exited)
            return;
        m_timedOut = true;
    }
    signalGroup(SIGTERM);
    runLater(kKillDelaySeconds, &ChildProcess::killGroup);
}

void ChildProcess::signalGroup(int signal)
{
    std::lock_guard guard(m_lock);
    if (m_pid <= 0 || m_exited)
        return;
    if (kill(-m_pid, signal) != 0)
        kill(m_pid, signal);
}

bool ChildProcess::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

void ChildProcess::killGroup()
{
    signalGroup(SIGKILL);
}

bool ChildProcess::stopReadingRequested() const
{
    std::lock_guard guard(m_lock);
    return m_stopReading;
}

void ChildProcess::runLater(double seconds, void (ChildProcess::*action)())
{
    const auto deadline = deadlineAfter(seconds);
    // The timer ends early once the child has exited: its action would do nothing then.
    std::thread([self = shared_from_this(), deadline, action] {
        {
            std::unique_lock lock(self->m_lock);
            if (self->m_exitedChanged.wait_until(lock, deadline, [&] { return self->m_exited; }))
                return;
        }
        (self.get()->*action)();
    }).detach();
}
