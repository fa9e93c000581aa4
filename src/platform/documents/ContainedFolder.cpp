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

// Opens `name` beneath `folder`: a path or link that climbs out of it, an
// absolute one and /proc's magic links fail the open, whatever the names
// point at by then.
int openBeneath(int folder, const QByteArray &name, int flags)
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
