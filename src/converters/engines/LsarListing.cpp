#include "converters/engines/LsarListing.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The entries are the array of this key of the top-level object.
const QString contentsKey = QStringLiteral("lsarContents");

// Keys are short; a longer string at the top level is no key of interest.
constexpr qsizetype longestKey = 64;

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

LsarListing::LsarListing(qsizetype maximumEntries) : m_maximumEntries(maximumEntries) {}

bool LsarListing::addLine(QStringView line)
{
    if (m_overflowed || m_damaged)
        return !m_overflowed;
    // A JSON string never holds a raw line break: lines join back with one.
    if (m_started)
        read(QLatin1Char('\n'));
    for (const QChar c : line) {
        read(c);
        if (m_overflowed || m_damaged)
            break;
    }
    return !m_overflowed;
}

void LsarListing::read(QChar c)
{
    if (!m_started) {
        if (c.isSpace())
            return;
        m_started = true;
        m_isJson = c == QLatin1Char('{');
        if (!m_isJson) {
            m_damaged = true;
            return;
        }
    }
    if (m_complete) {
        if (!c.isSpace())
            m_damaged = true;
        return;
    }
    const bool inEntry = m_inContents && m_depth >= 3;
    if (inEntry)
        m_entry.append(c);

    if (m_inString) {
        if (m_escaped)
            m_escaped = false;
        else if (c == QLatin1Char('\\'))
            m_escaped = true;
        else if (c == QLatin1Char('"')) {
            m_inString = false;
            if (m_depth == 1)
                m_key = m_string;
        }
        if (m_depth == 1 && m_inString && m_string.size() <= longestKey)
            m_string.append(c);
        return;
    }

    switch (c.unicode()) {
    case u'"':
        m_inString = true;
        m_string.clear();
        break;
    case u'{':
    case u'[':
        if (m_depth == 1 && c == QLatin1Char('[') && m_key == contentsKey) {
            m_inContents = true;
            m_sawContents = true;
        } else if (m_inContents && m_depth == 2) {
            m_entry = c;
        }
        ++m_depth;
        break;
    case u'}':
    case u']':
        --m_depth;
        if (m_depth < 0)
            m_damaged = true;
        else if (m_inContents && m_depth == 2)
            finishEntry();
        else if (m_inContents && m_depth == 1)
            m_inContents = false;
        else if (m_depth == 0)
            m_complete = true;
        break;
    default:
        break;
    }
}

void LsarListing::finishEntry()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_entry.toUtf8(), &error);
    m_entry.clear();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_damaged = true;
        return;
    }
    if (m_members.size() >= m_maximumEntries) {
        m_overflowed = true;
        return;
    }
    m_members.append(memberFrom(document.object()));
}

std::optional<QList<ArchiveMember>> LsarListing::members() const
{
    if (!m_complete || m_damaged || m_overflowed || !m_sawContents)
        return std::nullopt;
    return m_members;
}
