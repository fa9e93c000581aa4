#pragma once

#include "ContainedFile.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A document's folder or package, opened once. Its files are resolved by the
// kernel beneath what was opened, never by a name checked first: a folder
// inside it swapped for a link to elsewhere (a shared or synced folder
// changing while it is read) leads no read out of it. A relative link that
// stays inside still resolves; an absolute link, even to a file inside, and a
// chain of links too long to follow are reported as outside. Where the kernel
// lacks openat2 (or a container filters it) the path is walked one name at a
// time and every link and ".." is reported as outside.
class ContainedFolder
{
public:
    ContainedFolder() = default;
    // Opens the folder at `path`, named as the user named it (links on the
    // way followed). Not open when there is no folder there.
    explicit ContainedFolder(const QString &path);
    ~ContainedFolder();
    ContainedFolder(ContainedFolder &&other) noexcept;
    ContainedFolder &operator=(ContainedFolder &&other) noexcept;
    ContainedFolder(const ContainedFolder &) = delete;
    ContainedFolder &operator=(const ContainedFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The folder as it was opened (O_PATH), for questions about what it is.
    int descriptor() const { return m_fd; }
    // Where the opened folder is, links resolved.
    const QString &path() const { return m_path; }
    // The regular file `name` (relative) of the folder, at most `limit` bytes.
    std::optional<QByteArray> read(const QString &name, qint64 limit, ContainedFile::Failure *failure) const;

private:
    int m_fd = -1;
    QString m_path;
};
