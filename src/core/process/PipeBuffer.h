#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

// Everything read from one output pipe of a child, and the cutting of that
// stream into lines for an optional callback. Lines end at LF or CR; a line
// that is empty, not valid UTF-8 or longer than longestLine is not handed
// out. A buffer that does not keep what it read holds no more than the line
// being cut.
class PipeBuffer {
public:
    using LineCallback = std::function<void(const QString &)>;

    // The longest line handed out: what a program says in one line, and the
    // most a line being cut takes however long the program writes without
    // a line break.
    static constexpr qsizetype longestLine = qsizetype(1) << 20;

    // Keeps every byte read when `keptBytes` is none, nothing when it is 0,
    // else the first and the last `keptBytes` / 2 of the stream (and up to
    // as much again while reading), whatever a program prints.
    explicit PipeBuffer(LineCallback onLine, std::optional<qsizetype> keptBytes = std::nullopt);

    // Stores the bytes and hands out the lines they complete (outside the lock).
    void append(const char *bytes, qsizetype count);
    // Hands out the unterminated last line, if any.
    void flush();
    // What was kept, decoded as UTF-8 with U+FFFD for invalid sequences.
    // When the middle of the stream was left out, the kept beginning and end
    // are whole lines, with a line "…" between them.
    QString text() const;

private:
    void keep(const char *bytes, qsizetype count);

    mutable std::mutex m_lock;
    QByteArray m_storage;      // everything, or the beginning of the stream
    QByteArray m_end;          // the latest bytes once the beginning is full
    bool m_leftOut = false;    // bytes between the beginning and the end were dropped
    QByteArray m_pendingLine;
    bool m_skippingLine = false; // the line being cut is too long to hand out
    const LineCallback m_onLine;
    const std::optional<qsizetype> m_keptBytes;
};
