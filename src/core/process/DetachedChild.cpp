#include "core/process/DetachedChild.h"

#include "core/Errors.h"
#include "core/process/ArgumentVector.h"
#include "core/process/ChildEnvironment.h"
#include "core/process/ChildSpawn.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int statusCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

std::shared_ptr<DetachedChild> DetachedChild::start(const QString &executable, const QStringList &arguments,
                                                    const QString &outputPath)
{
    const int output = ::open(QFile::encodeName(outputPath).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output < 0)
        throw PlatformError::posix(errno > 0 ? errno : EIO);
    const QByteArray path = QFile::encodeName(executable);
    ArgumentVector argv(path, arguments);
    // The exec's own result comes back from the spawn: a program that cannot
    // run fails here rather than seeming to have started.
    const pid_t child = ChildSpawn::startDetached(path.constData(), argv.data(), ChildEnvironment::user().block(),
                                                  output);
    const int spawnError = errno;
    ::close(output);
    if (child < 0)
        throw PlatformError::posix(spawnError > 0 ? spawnError : EIO);
    return std::shared_ptr<DetachedChild>(new DetachedChild(child));
}

DetachedChild::~DetachedChild()
{
    if (m_exitCode)
        return;
    // Still running: someone must reap it when it ends, without holding up
    // whoever let go of it.
    std::thread([pid = m_pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::optional<int> DetachedChild::exitCode()
{
    std::lock_guard guard(m_lock);
    if (m_exitCode)
        return m_exitCode;
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(m_pid, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    // An error (someone else reaped it) tells nothing: taken as still running.
    if (ended == m_pid)
        m_exitCode = statusCode(status);
    return m_exitCode;
}
