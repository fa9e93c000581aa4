#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole of a file for a reader that looks at all of it at once: mapped
// read-only, so that a large file costs no copy. A file that cannot be
// mapped (a pipe, some network or FUSE file systems) is read into memory
// instead. The bytes are valid while this object lives.
class MappedFile {
public:
    explicit MappedFile(const QString &path);
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // False when the file could not be opened or read, or is empty.
    bool isReadable() const { return !m_bytes.isEmpty(); }
    // The file's content; empty when it is not readable.
    const QByteArray &bytes() const { return m_bytes; }

private:
    QFile m_file; // unmaps when destroyed
    QByteArray m_bytes;
};
