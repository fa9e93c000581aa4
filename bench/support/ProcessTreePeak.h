#pragma once

// The peak memory of the programs a benchmark starts, however deep they run.
// The children's resource usage (wait4, RUSAGE_CHILDREN) stops at an engine
// started inside a sandbox: the sandbox's own process is the child, and the
// engine, its grandchild in a process namespace of its own, is reaped there.
// Sampling /proc sees every descendant of this process wherever it runs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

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

    // The processes that threads of `pid` started, as the kernel lists them.
    static QList<qint64> childrenOf(qint64 pid)
    {
        QList<qint64> children;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(tasks.filePath(task + QStringLiteral("/children")));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : file.readAll().split(' '))
                if (const qint64 id = child.trimmed().toLongLong(); id > 0)
                    children.append(id);
        }
        return children;
    }

    // Walks this process's descendants only: reading every process of the
    // machine each few milliseconds would take a good part of a core beside
    // the figures being measured.
    void sample(pid_t self)
    {
        qint64 tree = 0;
        QList<qint64> pending = childrenOf(self);
        for (int visited = 0; !pending.isEmpty() && visited < 4096; ++visited) {
            const qint64 pid = pending.takeLast();
            QFile file(QStringLiteral("/proc/%1/status").arg(pid));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray status = file.readAll();
                m_largestKiB = std::max<qint64>(m_largestKiB, statusKiB(status, "\nVmHWM:"));
                tree += statusKiB(status, "\nVmRSS:");
            }
            pending += childrenOf(pid);
        }
        m_treeKiB = std::max<qint64>(m_treeKiB, tree);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_largestKiB{0};
    std::atomic<qint64> m_treeKiB{0};
    std::thread m_sampler;
};
