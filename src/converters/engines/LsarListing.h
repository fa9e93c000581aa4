#pragma once

#include "converters/engines/ArchiveListing.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <optional>

// The entries of `lsar -json` output: its lines gathered as lsar prints
// them, up to a bound on their bytes, then read whole as one JSON document.
class LsarListing {
public:
    explicit LsarListing(qsizetype maximumBytes);

    // Takes the next line of the output. False once the output is longer
    // than the maximum: the rest is not read.
    bool addLine(QStringView line);

    // True when the output was longer than the maximum.
    bool overflowed() const { return m_overflowed; }

    // What the output says, once all of it was added: `json` when it is one
    // JSON object (lsar reports an archive it cannot read in its JSON too),
    // `members` when that object lists entries.
    struct Reading {
        bool json = false;
        std::optional<QList<ArchiveMember>> members;
    };
    // Reads the output, which is let go of then.
    Reading read();

private:
    const qsizetype m_maximumBytes;
    QByteArray m_text;
    bool m_overflowed = false;
};
