#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct zip;

// Reads entries of a zip container held in memory (nothing is extracted to
// disk). Every entry's declared size is checked against a limit before
// memory is allocated, and the bytes read must match the declared size.
class ZipArchive
{
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool open(const QByteArray &data, QString *error);
    bool contains(const QString &name) const;
    // The names of all entries, in the container's order.
    QStringList names() const;
    // The sizes the central directory declares for the entries' content,
    // added up: what unpacking it all would take, unless it lies.
    quint64 declaredSize() const;
    // What the entries' content takes as it inflates, whatever their headers
    // declare: each entry is inflated in turn through a small buffer and its
    // output counted, stopping once more than `limit` bytes came out (the
    // count is then `limit` + 1). Nothing when an entry cannot be read to its
    // end: the container is damaged.
    std::optional<quint64> inflatedSize(quint64 limit) const;
    // True when `data` starts as a zip does, or holds near its end a zip end
    // record whose central directory lies inside it: bytes that readers
    // would take for a zip, readable or not.
    static bool looksLikeZip(const QByteArray &data);
    // Entry bytes, or nothing when absent, too large or damaged.
    std::optional<QByteArray> read(const QString &name, qint64 limit = 256 * 1024 * 1024) const;

private:
    QByteArray m_data;
    zip *m_zip = nullptr;
    mutable qint64 m_totalRead = 0;
};
