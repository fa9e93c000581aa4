#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocument>

// The pictures a reader could not read and left out of a document, kept
// with the document, so that whoever lays it out can say so. A document may
// leave out a million pictures: each is counted at a constant cost, a
// picture met again is counted once, and the first few names are kept to be
// shown.
class LeftOutPictures final {
public:
    // How many different names are kept.
    static constexpr qsizetype namesKept = 20;

    // How many different names are remembered to know a name met again;
    // beyond them, each new name is counted as a picture of its own.
    static constexpr qsizetype namesRemembered = 100000;

    // Notes a picture left out of `document` by the name the document gives
    // it (a file or part name), or by none when it holds it without one.
    static void add(QTextDocument &document, const QString &name);

    // The pictures noted for `document`.
    static LeftOutPictures of(const QTextDocument &document);

    // Notes one picture.
    void add(const QString &name);

    // The first names noted, each once, in the order they were met.
    const QStringList &names() const { return m_names; }

    // The different pictures noted: a name met again is not counted again,
    // while each picture noted without a name is one of its own.
    qint64 count() const { return m_count; }

private:
    QStringList m_names;
    QSet<size_t> m_met; // hashes of the names met, so that a long name costs no more
    qint64 m_count = 0;
};
