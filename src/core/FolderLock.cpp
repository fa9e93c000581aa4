#include "core/FolderLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FolderLock::FolderLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder) + suffix;
    // Locked before it takes the name that a start-up clean-up reads, so that
    // no lock in the making is taken for one left behind.
    const QByteArray unfinished = path + ".new";
    m_fd = ::open(unfinished.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX) != 0 || ::rename(unfinished.constData(), path.constData()) != 0) {
        ::unlink(unfinished.constData());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_path = path;
}

FolderLock::~FolderLock()
{
    if (m_fd < 0)
        return;
    ::unlink(m_path.constData());
    ::close(m_fd);
}

FolderLock::State FolderLock::stateOf(const QByteArray &lockPath)
{
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return State::none;
    State state = State::none;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        state = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? State::free : State::held;
    ::close(fd);
    return state;
}
