/*
 * Gathers the lines of a listing tool's output into one UTF-8 buffer held under a byte maximum,
 * then parses that buffer whole as JSON into archive members. Every line must go through addLine
 * before read is called. read parses the buffer and frees it. Once a line would pass the bound,
 * the buffer is dropped, every later line is refused, and read reports no JSON at all.
 */
#include "converters/engines/LsarListing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A size that is missing, not a number or negative leaves member.size at its default. The link
// target is read only when XADIsHardLink is a nonzero integer.
ArchiveMember memberFrom(const QJsonObject &object)
{
    ArchiveMember member;
    member.name = object.value(QStringLiteral("XADFileName")).toString().toUtf8();
    const QJsonValue size = object.value(QStringLiteral("XADFileSize"));
    if (size.isDouble() && size.toDouble() >= 0)
        member.size = quint64(size.toDouble());
    if (object.value(QStringLiteral("XADIsHardLink")).toInt() != 0)
        member.hardLinkTarget = object.value(QStringLiteral("XADLinkDestination")).toString().toUtf8();
    return member;
}

} // namespace

LsarListing::LsarListing(qsizetype maximumBytes) : m_maximumBytes(maximumBytes) {}

bool LsarListing::addLine(QStringView line)
{
    // After an overflow, lines are refused without touching the emptied buffer.
    if (m_overflowed)
        return false;
    // A JSON string never holds a raw line break: lines join back with one.
    if (m_text.size() + line.size() + 1 > m_maximumBytes) {
        // Freeing the buffer here leaves read() to parse empty text, and because m_overflowed is
        // set it returns json false.
        m_overflowed = true;
        m_text.clear();
        m_text.squeeze();
        return false;
    }
    // Room for all of it at once: growing by copies would hold the text
    // twice over.
    if (m_text.capacity() < m_maximumBytes)
        m_text.reserve(m_maximumBytes);
    m_text += line.toUtf8();
    m_text += '\n';
    return true;
}

LsarListing::Reading LsarListing::read()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_text, &error);
    // The text is let go right after parsing, so a second read() parses an empty buffer and gets
    // json false.
    m_text.clear();
    m_text.squeeze();
    Reading reading;
    // Overflowed output, a parse error, or a top-level array or scalar all give json false and no
    // members.
    if (m_overflowed || error.error != QJsonParseError::NoError || !document.isObject())
        return reading;
    reading.json = true;
    const QJsonValue contents = document.object().value(QStringLiteral("lsarContents"));
    // The output was JSON, but without an lsarContents array members stays unset.
    if (!contents.isArray())
        return reading;
    const QJsonArray entries = contents.toArray();
    QList<ArchiveMember> members;
    members.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        // A single entry that is not an object discards the whole list, so members stays unset
        // rather than partial.
        if (!entry.isObject())
            return reading;
        members.append(memberFrom(entry.toObject()));
    }
    reading.members = std::move(members);
    return reading;
}
