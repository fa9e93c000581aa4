/*
 * Maps the whole file read-only, or copies it with readAll when mapping fails. A file that cannot
 * be opened, or is empty, leaves m_bytes empty.
 */
#include "platform/common/MappedFile.h"

MappedFile::MappedFile(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0)
        return;
    if (const uchar *mapped = m_file.map(0, m_file.size()))
        m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(m_file.size()));
    else
        m_bytes = m_file.readAll();
}
