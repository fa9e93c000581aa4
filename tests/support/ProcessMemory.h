#pragma once

// This test process's own memory, read from /proc/self/status, and a cap on
// its address space for tests that feed it input meant to make it grow.
#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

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
