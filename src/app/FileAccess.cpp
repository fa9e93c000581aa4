/*
 * Answers the permission questions with POSIX access() on the path encoded for the file system,
 * checking the real user's rights.
 */
#include "app/FileAccess.h"

#include <QFile>
#include <unistd.h>

FileAccess FileAccess::standard()
{
    FileAccess access;
    access.isReadable = [](const QString &path) { return ::access(QFile::encodeName(path).constData(), R_OK) == 0; };
    access.isWritable = [](const QString &path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; };
    return access;
}
