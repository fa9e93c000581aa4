/*
 * Reads a whole regular file into memory within a size limit, reporting a failure kind and a
 * one-line message through Failure. read checks the path with stat, opens it without blocking and
 * hands the descriptor to readOpened. readOpened checks the opened file again, refuses pseudo file
 * systems and enforces the limit. readInside leaves the resolution of the name to ContainedFolder.
 */
#include "ContainedFile.h"

#include "ContainedFolder.h"
#include "platform/common/PseudoFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills *failure and returns nullopt, so each failure path is a single return statement.
std::nullopt_t fail(ContainedFile::Failure *failure, ContainedFile::Problem problem, const QString &message)
{
    *failure = {problem, message};
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ContainedFile::read(const QString &path, qint64 limit, Failure *failure)
{
    // Messages say "the file" rather than showing the path.
    const QString shown = QStringLiteral("the file");
    const QByteArray native = QFile::encodeName(path);
    // A device is refused before it is opened: opening some has effects.
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return fail(failure, Problem::Missing, shown + QStringLiteral(" does not exist"));
    if (!S_ISREG(st.st_mode))
        return fail(failure, Problem::NotRegular, shown + QStringLiteral(" is not a regular file"));
    // O_NONBLOCK keeps the open from waiting if a pipe took the file's place after stat; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(failure, Problem::Unreadable, shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return readOpened(fd, shown, limit, failure);
}

std::optional<QByteArray> ContainedFile::readInside(const QString &folder, const QString &name, qint64 limit,
                                                    Failure *failure)
{
    return ContainedFolder(folder).read(name, limit, failure);
}

std::optional<QByteArray> ContainedFile::readOpened(int fd, const QString &shown, qint64 limit, Failure *failure)
{
    QFile file;
    // With AutoCloseHandle, QFile closes fd from here on; only when taking it over fails must it
    // be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(failure, Problem::Unreadable, shown + QStringLiteral(": ") + file.errorString());
    }
    // Checked again on what was opened: the name may point elsewhere now.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(failure, Problem::NotRegular, shown + QStringLiteral(" is not a regular file"));
    if (const char *system = PseudoFileSystem::ofDescriptor(fd))
        return fail(failure, Problem::SystemFile,
                    shown + QStringLiteral(" lies on the system’s %1 file system, which holds no documents")
                                .arg(QLatin1String(system)));
    // The size is checked before reading so a huge file is never read in, and again after, since
    // the file can grow in between.
    if (st.st_size > limit)
        return fail(failure, Problem::TooLarge, shown + QStringLiteral(" is too large"));
    QByteArray data = file.readAll();
    if (data.size() > limit)
        return fail(failure, Problem::TooLarge, shown + QStringLiteral(" is too large"));
    *failure = {};
    return data;
}
