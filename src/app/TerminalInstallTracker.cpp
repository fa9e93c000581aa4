/*
 * Lays out the fixed file names of one install folder and creates that folder. disarm races the
 * script for the start file, so that exactly one of the two creates it.
 */
#include "app/TerminalInstallTracker.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TerminalInstallTracker TerminalInstallTracker::inFolder(const QString &folder)
{
    const QDir dir(folder);
    TerminalInstallTracker tracker;
    tracker.folder = folder;
    tracker.scriptPath = dir.filePath(QStringLiteral("install.sh"));
    tracker.logPath = dir.filePath(QStringLiteral("install.log"));
    tracker.statusPath = dir.filePath(QStringLiteral("status.txt"));
    tracker.progressPath = dir.filePath(QStringLiteral("progress.txt"));
    tracker.donePath = dir.filePath(QStringLiteral("done"));
    tracker.exitPath = dir.filePath(QStringLiteral("exit-code.txt"));
    tracker.pipePath = dir.filePath(QStringLiteral("install.pipe"));
    tracker.terminalOutputPath = dir.filePath(QStringLiteral("terminal.log"));
    tracker.startPath = dir.filePath(QStringLiteral("started"));
    return tracker;
}

TerminalInstallTracker TerminalInstallTracker::create(const QString &temporaryDirectory)
{
    // mkpath succeeds when the temporary folder already exists; only a failure to make it throws.
    if (!QDir().mkpath(temporaryDirectory))
        throw PlatformError(QStringLiteral("The temporary folder %1 could not be created.").arg(temporaryDirectory));
    // The random UUID, uppercased and without braces, gives each install folder a new name.
    const QString folder = QDir(temporaryDirectory)
                               .filePath(QStringLiteral("Velmora-Install-")
                                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // The temporary folder is shared with other users: the folder must be
    // new (mkdir fails on anything already there, links included) and ours alone.
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("The installer folder could not be created: ")
                                + PlatformError::posix(code).message(),
                            code);
    }
    // The mode given to mkdir is reduced by the umask, so chmod sets the owner-only mode exactly.
    if (::chmod(encoded.constData(), 0700) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("The installer folder could not be made private: ")
                                + PlatformError::posix(code).message(),
                            code);
    }
    return inFolder(folder);
}

bool TerminalInstallTracker::disarm() const
{
    // Made exclusively, as the script makes it: exactly one side succeeds.
    const int fd = ::open(QFile::encodeName(startPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno != EEXIST;
    ::close(fd);
    return true;
}
