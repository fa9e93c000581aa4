/*
 * Writes to a hidden ".name.<12 random chars>.part" file beside the destination. commit() renames
 * it over the destination, and the destructor deletes it unless the rename succeeded.
 */
#include "platform/common/TemporaryOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

TemporaryOutput::TemporaryOutput(const QString &destination) : m_destination(destination)
{
    const QFileInfo info(destination);
    // The temporary file shares the destination's folder, so std::rename stays within one file
    // system. The random suffix keeps concurrent writers apart.
    m_path = info.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                             .arg(info.fileName(),
                                                  QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

TemporaryOutput::~TemporaryOutput()
{
    if (!m_committed)
        QFile::remove(m_path);
}

bool TemporaryOutput::commit(QString *error)
{
    // On failure m_committed stays false, so the destructor still removes the temporary file.
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_destination).constData()) != 0) {
        if (error)
            *error = QStringLiteral("The output could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_committed = true;
    return true;
}
