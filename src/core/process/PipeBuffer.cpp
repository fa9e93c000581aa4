/*
 * Collects the bytes of one child pipe and cuts them into UTF-8 lines for a callback. The reader
 * calls append with each chunk: under the lock it stores the bytes through keep and extracts the
 * complete lines, then hands them out after releasing it. flush hands out the unterminated
 * remainder at the end of the stream, and text assembles what was kept. All three take the same
 * lock, so text may be called while reading continues.
 */
#include "core/process/PipeBuffer.h"

#include <QList>
#include <QStringDecoder>

namespace {

// The text of `bytes` when they are valid UTF-8 (a byte-order mark is kept).
std::optional<QString> decodeStrictly(QByteArrayView bytes)
{
    // Stateless makes each call decode on its own, carrying nothing between lines; hasError
    // reports any invalid sequence, so such a line is dropped, not repaired.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

PipeBuffer::PipeBuffer(LineCallback onLine, std::optional<qsizetype> keptBytes)
    : m_onLine(std::move(onLine)), m_keptBytes(keptBytes)
{
}

void PipeBuffer::keep(const char *bytes, qsizetype count)
{
    if (!m_keptBytes) {
        m_storage.append(bytes, count);
        return;
    }
    // Example with keptBytes 10 (half 5): a 12-byte chunk puts 5 bytes in the beginning and 7 in
    // the end; 5 more make the end 12, over 10, so it is cut to its last 5 and marked left out.
    const qsizetype half = *m_keptBytes / 2;
    const qsizetype toBeginning = std::min(count, std::max<qsizetype>(half - m_storage.size(), 0));
    m_storage.append(bytes, toBeginning);
    m_end.append(bytes + toBeginning, count - toBeginning);
    // The end is trimmed once it holds twice its share, so that each byte
    // is moved at most once.
    if (m_end.size() > 2 * half) {
        m_end.remove(0, m_end.size() - half);
        m_leftOut = true;
    }
}

void PipeBuffer::append(const char *bytes, qsizetype count)
{
    QList<QString> lines;
    {
        std::lock_guard guard(m_lock);
        // An optional compared with 0 is unequal when empty too, so an unbounded buffer keeps
        // everything and only an explicit 0 keeps nothing.
        if (m_keptBytes != 0)
            keep(bytes, count);
        if (!m_onLine)
            return;
        m_pendingLine.append(bytes, count);
        qsizetype start = 0;
        const qsizetype size = m_pendingLine.size();
        const char *data = m_pendingLine.constData();
        for (qsizetype i = 0; i < size; ++i) {
            if (data[i] != '\n' && data[i] != '\r')
                continue;
            // LF after CR gives an empty piece, skipped by i > start; the piece that ends a line
            // being skipped is discarded, and skipping stops at its break.
            if (i > start && !m_skippingLine && i - start <= longestLine) {
                if (auto line = decodeStrictly(QByteArrayView(data + start, i - start)); line && !line->isEmpty())
                    lines.append(std::move(*line));
            }
            m_skippingLine = false;
            start = i + 1;
        }
        if (start > 0)
            m_pendingLine.remove(0, start);
        // A line that has grown too long is dropped as it arrives, up to
        // its line break.
        if (m_pendingLine.size() > longestLine) {
            m_pendingLine.clear();
            m_skippingLine = true;
        }
    }
    // The callbacks run without the lock, so one may call text() on this buffer without
    // deadlocking.
    for (const QString &line : lines)
        m_onLine(line);
}

void PipeBuffer::flush()
{
    QByteArray rest;
    bool skipping;
    {
        std::lock_guard guard(m_lock);
        rest.swap(m_pendingLine);
        skipping = m_skippingLine;
    }
    // A remainder that belongs to a line already being skipped is not handed out.
    if (!m_onLine || rest.isEmpty() || skipping)
        return;
    if (auto line = decodeStrictly(rest); line && !line->isEmpty())
        m_onLine(*line);
}

QString PipeBuffer::text() const
{
    std::lock_guard guard(m_lock);
    const qsizetype half = m_keptBytes.value_or(0) / 2;
    // Nothing left out and the end within its share: the stored bytes are the whole stream so far.
    if (!m_leftOut && (!m_keptBytes || m_end.size() <= half))
        return QString::fromUtf8(m_storage + m_end);
    // Whole lines on either side of what was left out.
    QByteArrayView beginning(m_storage);
    // The beginning loses its last, possibly partial line and the end its first, so both sides are
    // whole lines; a side without a line break is kept as it is.
    if (const qsizetype lastBreak = beginning.lastIndexOf('\n'); lastBreak >= 0)
        beginning.truncate(lastBreak);
    QByteArrayView end = QByteArrayView(m_end).last(std::min(m_end.size(), half));
    if (const qsizetype firstBreak = end.indexOf('\n'); firstBreak >= 0)
        end = end.sliced(firstBreak + 1);
    QByteArray kept = beginning.toByteArray();
    kept.append("\n\u2026\n").append(end);
    return QString::fromUtf8(kept);
}
