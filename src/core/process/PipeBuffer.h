#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

// Everything read from one output pipe of a child, and the cutting of that
// stream into lines for an optional callback. Lines end at LF or CR; a line
// that is empty or not valid UTF-8 is not handed out. A buffer that does not
// keep what it read holds no more than the line being cut.
class PipeBuffer {
public:
    using LineCallback = std::function<void(const QString &)>;

    explicit PipeBuffer(LineCallback onLine, bool keeps = true);

    // Stores the bytes and hands out the lines they complete (outside the lock).
    void append(const char *bytes, qsizetype count);
    // Hands out the unterminated last line, if any.
    void flush();
    // Everything read (nothing when not kept), decoded as UTF-8 with U+FFFD for invalid sequences.
    QString text() const;

private:
    mutable std::mutex m_lock;
    QByteArray m_storage;
    QByteArray m_pendingLine;
    const LineCallback m_onLine;
    const bool m_keeps;
};
