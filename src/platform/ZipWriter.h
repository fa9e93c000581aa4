#pragma once

#include <QByteArray>
#include <QString>
#include <list>
#include <utility>

// Builds a zip container in memory.
class ZipWriter
{
public:
    void add(const QString &name, const QByteArray &data);
    // The finished archive, or empty on failure.
    QByteArray finish() const;

private:
    std::list<std::pair<QString, QByteArray>> m_entries;
};
