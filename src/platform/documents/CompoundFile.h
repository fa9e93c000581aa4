#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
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
    // live in: enough for storageNesting(), not for stream().
    bool openDirectory(const QByteArray &data, QString *error);
    // A stream directly below the root storage, by name (case-insensitive).
    std::optional<QByteArray> stream(const QString &name) const;
    // The most storages named `name` (case-insensitive) on one path down
    // from the root: how deeply such storages lie inside one another. None
    // when the directory is no tree (an entry is reached twice, by two links
    // or a loop), where the depth would depend on the order of the walk. A
    // link that leads outside the directory ends the walk there.
    std::optional<int> storageNesting(const QString &name) const;
    // How many storages, at any depth, have a name that starts with
    // `prefix` (case-insensitive). None when the directory is no tree, as
    // for storageNesting().
    std::optional<int> storageCount(const QString &prefix) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
        quint32 left = 0xFFFFFFFF;   // siblings, as a tree
        quint32 right = 0xFFFFFFFF;
        quint32 child = 0xFFFFFFFF;  // of a storage: the root of its children's tree
    };
    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini) const;
    // Calls `visit` on every storage below the root, with the value
    // `visit` returned for the storage holding it (0 at the root); false
    // when an entry is reached twice.
    bool walkStorages(const std::function<int(const Entry &, int)> &visit) const;

    QByteArray m_data;
    quint32 m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};
