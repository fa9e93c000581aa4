#pragma once

#include <QByteArray>
#include <QString>
#include <list>

// Builds a zip container in memory.
class ZipWriter
{
public:
    // `stored` keeps the entry uncompressed (an OpenDocument "mimetype").
    void add(const QString &name, const QByteArray &data, bool stored = false);
    // The finished archive, or empty on failure.
    QByteArray finish() const;

private:
    struct Entry { QString name; QByteArray data; bool stored; };
    std::list<Entry> m_entries;
};
