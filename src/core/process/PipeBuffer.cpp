#include "core/process/PipeBuffer.h"

#include <QList>
#include <QStringDecoder>
#include <optional>

namespace {

// The text of `bytes` when they are valid UTF-8 (a byte-order mark is kept).
std::optional<QString> decodeStrictly(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

PipeBuffer::PipeBuffer(LineCallback onLine, bool keeps) : m_onLine(std::move(onLine)), m_keeps(keeps) {}

void PipeBuffer::append(const char *bytes, qsizetype count)
{
    QList<QString> lines;
    {
        std::lock_guard guard(m_lock);
        if (m_keeps)
            m_storage.append(bytes, count);
        if (!m_onLine)
            return;
        m_pendingLine.append(bytes, count);
        qsizetype start = 0;
        const qsizetype size = m_pendingLine.size();
        const char *data = m_pendingLine.constData();
        for (qsizetype i = 0; i < size; ++i) {
            if (data[i] != '\n' && data[i] != '\r')
                continue;
            if (i > start) {
                if (auto line = decodeStrictly(QByteArrayView(data + start, i - start)); line && !line->isEmpty())
                    lines.append(std::move(*line));
            }
            start = i + 1;
        }
        if (start > 0)
            m_pendingLine.remove(0, start);
    }
    for (const QString &line : lines)
        m_onLine(line);
}

void PipeBuffer::flush()
{
    QByteArray rest;
    {
        std::lock_guard guard(m_lock);
        rest.swap(m_pendingLine);
    }
    if (!m_onLine || rest.isEmpty())
        return;
    if (auto line = decodeStrictly(rest); line && !line->isEmpty())
        m_onLine(*line);
}

QString PipeBuffer::text() const
{
    std::lock_guard guard(m_lock);
    return QString::fromUtf8(m_storage);
}
