#pragma once

// The peak memory of the programs a benchmark starts, however deep they run.
// The children's resource usage (wait4, RUSAGE_CHILDREN) stops at an engine
// started inside a sandbox: the sandbox's own process is the child, and the
// engine, its grandchild in a process namespace of its own, is reaped there.
// Sampling /proc sees every descendant of this process wherever it runs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

class ProcessTreePeak {
public:
    // Starts sampling every few milliseconds until the object goes.
    ProcessTreePeak() : m_sampler([this] { sampleUntilStopped(); }) {}
    ~ProcessTreePeak()
    {
        m_stop = true;
        m_sampler.join();
    }
    ProcessTreePeak(const ProcessTreePeak &) = delete;
    ProcessTreePeak &operator=(const ProcessTreePeak &) = delete;

    // The largest peak resident size one descendant reached (its VmHWM), in MiB.
    double largestProcessMiB() const { return m_largestKiB / 1024.0; }
    // The largest resident size of all descendants together, in MiB.
    double wholeTreeMiB() const { return m_treeKiB / 1024.0; }

private:
    static qint64 statusKiB(const QByteArray &status, const char *field)
    {
        const qsizetype at = status.indexOf(field);
        if (at < 0)
            return 0;
        const qsizetype start = at + qstrlen(field);
        const qsizetype end = status.indexOf('\n', start);
        return status.mid(start, end < 0 ? -1 : end - start).trimmed().split(' ').value(0).toLongLong();
    }

    void sampleUntilStopped()
    {
        const pid_t self = getpid();
        while (!m_stop) {
            sample(self);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sample(self);
    }

    void sample(pid_t self)
    {
        QHash<qint64, qint64> parents;
        QHash<qint64, QByteArray> statuses;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || pid == self)
                continue;
            QFile file(QStringLiteral("/proc/%1/status").arg(pid));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray status = file.readAll();
            parents.insert(pid, statusKiB(status, "\nPPid:"));
            statuses.insert(pid, status);
        }
        qint64 tree = 0;
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
            qint64 ancestor = parents.value(it.key());
            for (int depth = 0; depth < 64 && ancestor > 1 && ancestor != self; ++depth)
                ancestor = parents.value(ancestor);
            if (ancestor != self)
                continue;
            m_largestKiB = std::max<qint64>(m_largestKiB, statusKiB(it.value(), "\nVmHWM:"));
            tree += statusKiB(it.value(), "\nVmRSS:");
        }
        m_treeKiB = std::max<qint64>(m_treeKiB, tree);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_largestKiB{0};
    std::atomic<qint64> m_treeKiB{0};
    std::thread m_sampler;
};
