#pragma once

// This test process's own memory, read from /proc/self/status, a cap on
// its address space for tests that feed it input meant to make it grow, and
// the peak of what it and the programs it started hold together.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

// A field of /proc/self/status in kilobytes ("VmHWM", "VmSize"); -1 when absent.
inline qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the peak resident size (VmHWM) afresh from the present size.
inline bool resetPeakResidentSize()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Caps this process's address space at its present size plus `extra` for
// the cap's lifetime: work that grows without bound fails instead of filling
// the machine.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(qint64 extra)
    {
        ::getrlimit(RLIMIT_AS, &m_saved);
        rlimit capped = m_saved;
        capped.rlim_cur = rlim_t(statusKilobytes("VmSize") * 1024 + extra);
        ::setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &m_saved); }
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;

private:
    rlimit m_saved{};
};

// The resident bytes of this process and of every process below it (engines,
// their sandboxes and helpers), summed.
inline qint64 processTreeResidentBytes()
{
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    QHash<qint64, qint64> parents;
    QHash<qint64, qint64> resident;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &name : pids) {
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        QFile statm(QStringLiteral("/proc/") + name + QStringLiteral("/statm"));
        if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
            continue;  // ended meanwhile
        // "pid (name) state ppid …": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const QList<QByteArray> pages = statm.readAll().split(' ');
        if (after.size() < 2 || pages.size() < 2)
            continue;
        parents.insert(name.toLongLong(), after.at(1).toLongLong());
        resident.insert(name.toLongLong(), pages.at(1).toLongLong() * page);
    }
    const qint64 self = ::getpid();
    qint64 total = 0;
    for (auto it = resident.cbegin(); it != resident.cend(); ++it) {
        // Up the parents to this process, or to the top (a loop of parents
        // cannot be, but the walk is bounded all the same).
        qint64 pid = it.key();
        for (int steps = 0; steps < 64 && pid > 1 && pid != self; ++steps)
            pid = parents.value(pid, 0);
        if (pid == self)
            total += it.value();
    }
    return total;
}

// Samples processTreeResidentBytes() on a thread of its own while it lives
// and keeps the largest sum; together with this process's own peak (VmHWM,
// which sees between the samples) it bounds what a conversion held.
class ProcessTreePeak
{
public:
    ProcessTreePeak()
        : m_sampler([this](std::stop_token stop) {
              std::unique_lock lock(m_mutex);
              while (!stop.stop_requested()) {
                  lock.unlock();
                  const qint64 now = processTreeResidentBytes();
                  lock.lock();
                  m_peak = std::max(m_peak, now);
                  m_wake.wait_for(lock, stop, std::chrono::milliseconds(20), [] { return false; });
              }
          })
    {
    }
    ~ProcessTreePeak() { stop(); }
    ProcessTreePeak(const ProcessTreePeak &) = delete;
    ProcessTreePeak &operator=(const ProcessTreePeak &) = delete;

    // Ends the sampling; the largest sum seen, in bytes.
    qint64 stop()
    {
        m_sampler.request_stop();
        if (m_sampler.joinable())
            m_sampler.join();
        return m_peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    qint64 m_peak = 0;
    std::jthread m_sampler;
};
