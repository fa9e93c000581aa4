#pragma once

#include "converters/engines/ArchiveListing.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The entries of `lsar -json` output, read line by line as lsar prints them:
// only the entry being read is held as text, and the reading stops once more
// entries were listed than the caller takes.
class LsarListing {
public:
    explicit LsarListing(qsizetype maximumEntries);

    // Reads the next line of the output. False once more than the maximum
    // number of entries has been listed: the rest is not read.
    bool addLine(QStringView line);

    // True when more than the maximum number of entries was listed.
    bool overflowed() const { return m_overflowed; }
    // True when the output was one whole JSON object: lsar reports an
    // archive it cannot read in its JSON too.
    bool isWholeJson() const { return m_isJson && m_complete && !m_damaged; }
    // The entries of a complete listing; none when the output was not one.
    std::optional<QList<ArchiveMember>> members() const;

private:
    void read(QChar c);
    void finishEntry();

    const qsizetype m_maximumEntries;
    QList<ArchiveMember> m_members;
    QString m_entry;          // the text of the entry being read
    QString m_string;         // the string being read at the top level, a key
    QString m_key;            // the last string read at the top level
    int m_depth = 0;
    bool m_started = false;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_inContents = false;
    bool m_sawContents = false;
    bool m_complete = false;
    bool m_damaged = false;
    bool m_overflowed = false;
    bool m_isJson = false;
};
