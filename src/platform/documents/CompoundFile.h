#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// Reads streams of a compound file (the OLE2 container of Word 97 documents)
// held in memory. Sector chains are checked for loops and out-of-range
// sectors, and stream sizes against the container size.
class CompoundFile
{
public:
    bool open(const QByteArray &data, QString *error);
    // Reads the directory alone, without the mini stream that small streams
    // live in: enough for tree(), not for stream().
    bool openDirectory(const QByteArray &data, QString *error);
    // A stream directly below the root storage, by name (case-insensitive).
    std::optional<QByteArray> stream(const QString &name) const;
    // One entry of the directory, seen as a tree.
    struct Member {
        // The name's UTF-16LE bytes as long as the entry says (without its
        // terminator), up to the entry's end: what a reader that trusts the
        // length reads.
        QByteArray nameBytes;
        bool storage = false;
        std::vector<std::size_t> children;  // of a storage: the members directly in it
    };
    // The directory as a tree, the root first. None when it is no tree (an
    // entry is reached twice, by two links or a loop), where what lies in
    // a storage would depend on the order of the walk. A link that leads
    // outside the directory ends the walk there.
    std::optional<std::vector<Member>> tree() const;

private:
    struct Entry {
        QString name;
        QByteArray nameBytes;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
        quint32 left = 0xFFFFFFFF;   // siblings, as a tree
        quint32 right = 0xFFFFFFFF;
        quint32 child = 0xFFFFFFFF;  // of a storage: the root of its children's tree
    };
    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini) const;

    QByteArray m_data;
    quint32 m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};
