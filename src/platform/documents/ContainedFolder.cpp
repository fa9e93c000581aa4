#include "ContainedFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// Whether the kernel resolves names beneath a folder: openat2 came with
// Linux 5.6, and older container profiles filter it (EPERM). A fact of the
// kernel the process runs on, asked once.
bool kernelResolvesBeneath()
{
    static const bool resolves = [] {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            return true;
        }
        return errno != ENOSYS && errno != EPERM;
    }();
    return resolves;
}

// Opens `name` beneath `folder` by the kernel: a path or link that climbs out
// of it, an absolute one and /proc's magic links fail the open, whatever the
// names point at by then.
int openResolvedBeneath(int folder, const QByteArray &name, int flags)
{
    open_how how{};
    how.flags = static_cast<quint64>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere on the system raced a ".." step; the kernel
    // asks to try again.
    long fd = -1;
    for (int attempt = 0; attempt < 64; ++attempt) {
        fd = ::syscall(SYS_openat2, folder, name.constData(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return static_cast<int>(fd);
}

// Fails a walk with errno `code`, closing the folder it had reached.
int failWalk(int reached, int code)
{
    if (reached >= 0)
        ::close(reached);
    errno = code;
    return -1;
}

// Opens `name` beneath `folder` one name at a time, each from the folder the
// last one opened, none followed if it is a link: where openat2 is missing.
// Stricter than the kernel's resolution: every link is refused, even one
// that stays inside, as is every "..". Failures as openat2 gives them: EXDEV
// for a name that leads out, ELOOP for a link.
int openWalkingBeneath(int folder, const QByteArray &name, int flags)
{
    if (name.isEmpty())
        return failWalk(-1, ENOENT);
    if (name.startsWith('/'))
        return failWalk(-1, EXDEV);
    const QList<QByteArray> parts = name.split('/');
    int reached = -1; // the last folder opened; `folder` itself is the caller's
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        QByteArray part = parts[i];
        if (part == "..")
            return failWalk(reached, EXDEV);
        if (part.isEmpty() || part == ".") {
            if (!last)
                continue;
            part = "."; // a name ending in "/": the folder reached
        }
        const int at = reached >= 0 ? reached : folder;
        const int opened = ::openat(at, part.constData(), (last ? flags : O_PATH | O_CLOEXEC) | O_NOFOLLOW);
        if (opened < 0)
            return failWalk(reached, errno);
        if (reached >= 0)
            ::close(reached);
        reached = opened;
        // Any open of a link but with O_PATH has failed with ELOOP.
        if (last && !(flags & O_PATH))
            break;
        struct stat st;
        if (::fstat(opened, &st) != 0)
            return failWalk(reached, errno);
        if (S_ISLNK(st.st_mode))
            return failWalk(reached, ELOOP);
        if (!last && !S_ISDIR(st.st_mode))
            return failWalk(reached, ENOTDIR);
    }
    return reached;
}

int openBeneath(int folder, const QByteArray &name, int flags)
{
    if (kernelResolvesBeneath())
        return openResolvedBeneath(folder, name, flags);
    return openWalkingBeneath(folder, name, flags);
}

std::nullopt_t failOpen(ContainedFile::Failure *failure, const QString &shown, int code)
{
    using Problem = ContainedFile::Problem;
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        *failure = {Problem::Missing, shown + QStringLiteral(" does not exist")};
        break;
    case EXDEV:
    case ELOOP:
        *failure = {Problem::Outside, shown + QStringLiteral(" lies outside the document’s folder")};
        break;
    default:
        *failure = {Problem::Unreadable, shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code))};
        break;
    }
    return std::nullopt;
}

} // namespace

ContainedFolder::ContainedFolder(const QString &path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // The folder's place is read from what was opened, not from its name.
    const QString opened = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(m_fd));
    m_path = opened.isEmpty() ? QFileInfo(path).canonicalFilePath() : opened;
}

ContainedFolder::~ContainedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ContainedFolder::ContainedFolder(ContainedFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

ContainedFolder &ContainedFolder::operator=(ContainedFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

std::optional<QByteArray> ContainedFolder::read(const QString &name, qint64 limit, ContainedFile::Failure *failure) const
{
    using Problem = ContainedFile::Problem;
    const QString shown = QStringLiteral("“%1”").arg(name);
    if (m_fd < 0) {
        *failure = {Problem::Missing, shown + QStringLiteral(" does not exist")};
        return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(name);
    // A device is refused before it is opened: opening some has effects.
    const int probe = openBeneath(m_fd, native, O_PATH | O_CLOEXEC);
    if (probe < 0)
        return failOpen(failure, shown, errno);
    struct stat st;
    const bool known = ::fstat(probe, &st) == 0;
    ::close(probe);
    if (known && S_ISDIR(st.st_mode)) {
        *failure = {Problem::Folder, shown + QStringLiteral(" is not a regular file")};
        return std::nullopt;
    }
    if (!known || !S_ISREG(st.st_mode)) {
        *failure = {Problem::NotRegular, shown + QStringLiteral(" is not a regular file")};
        return std::nullopt;
    }
    const int fd = openBeneath(m_fd, native, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failOpen(failure, shown, errno);
    return ContainedFile::readOpened(fd, shown, limit, failure);
}
