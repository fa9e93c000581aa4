/*
 * Makes a marked lock file beside a folder and holds an exclusive flock on it for the object's
 * lifetime. stateOf lets another process check whether such a file is still held or was left
 * behind.
 */
#include "core/FolderLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What every lock file holds, and nothing else.
constexpr char mark[] = "Velmora temporary folder lock\n";
constexpr std::size_t markSize = sizeof(mark) - 1;

// Write is retried when interrupted and continued after partial writes. Any other failure leaves
// the mark unfinished.
bool writeMark(int fd)
{
    std::size_t written = 0;
    while (written < markSize) {
        const ssize_t n = ::write(fd, mark + written, markSize - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

bool holdsMark(int fd)
{
    // The read asks for one byte more than the mark, so a file that only begins with the mark does
    // not match.
    char content[markSize + 1];
    std::size_t filled = 0;
    while (filled < sizeof(content)) {
        const ssize_t n = ::read(fd, content + filled, sizeof(content) - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += std::size_t(n);
    }
    return filled == markSize && std::memcmp(content, mark, markSize) == 0;
}

} // namespace

FolderLock::FolderLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder) + suffix;
    // Locked before it takes the name that a start-up clean-up reads, so that
    // no lock in the making is taken for one left behind.
    const QByteArray unfinished = path + ".new";
    // O_EXCL makes this open fail if a ".new" file already exists, and the folder is then left
    // unlocked.
    m_fd = ::open(unfinished.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    // The rename comes only after the lock and mark are in place, so the final name never shows an
    // unlocked or unmarked file.
    if (::flock(m_fd, LOCK_EX) != 0 || !writeMark(m_fd) || ::rename(unfinished.constData(), path.constData()) != 0) {
        ::unlink(unfinished.constData());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_path = path;
}

FolderLock::~FolderLock()
{
    // This early return covers the case where the constructor failed: there is no file to remove
    // and no descriptor to close.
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
    // If a non-blocking exclusive lock succeeds, no other process holds the file, so it counts as
    // free. Closing the descriptor then releases that lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && holdsMark(fd))
        state = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? State::free : State::held;
    ::close(fd);
    return state;
}
