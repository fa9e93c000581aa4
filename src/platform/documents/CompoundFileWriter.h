#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Writes a compound file (version 3, 512-byte sectors) holding streams in the
// root storage. Streams are padded to the mini-stream cutoff so that every
// stream lives in regular sectors.
class CompoundFileWriter
{
public:
    void addStream(const QString &name, const QByteArray &data);
    // The finished file, or empty when a stream is too large for the format
    // (2 GB).
    QByteArray finish() const;

private:
    std::vector<std::pair<QString, QByteArray>> m_streams;
};
