/*
 * Finds this user's processes, other than this one, that carry a given command-line argument, and
 * kills them. find walks /proc, keeping numeric entries owned by the effective user whose
 * NUL-separated cmdline holds the argument as one whole item. endAll sends SIGKILL to each of
 * them, then polls /proc/<pid>/stat until every one is gone or a shared deadline passes.
 */
#include "converters/engines/StaleOfficeProcesses.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace StaleOfficeProcesses {

namespace {

constexpr auto kGoneWithin = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// An empty name is rejected, and so is any name with a non-digit, such as "self" or "12a".
bool isNumber(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// True while the process exists and is not a zombie waiting to be reaped.
bool isRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    // The state is the character two places after the last ')': for "12 (a) b) S 1", the ')'
    // before " S" is found, so the state is 'S'. 'Z' and 'X' count as gone, and so does a stat
    // file that cannot be opened.
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

} // namespace

QList<pid_t> find(const QByteArray &argument)
{
    QList<pid_t> found;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return found;
    const uid_t user = ::geteuid();
    const pid_t self = ::getpid();
    while (const dirent *entry = ::readdir(proc)) {
        if (!isNumber(entry->d_name))
            continue;
        const pid_t pid = pid_t(atol(entry->d_name));
        struct stat st;
        if (pid == self || ::fstatat(::dirfd(proc), entry->d_name, &st, 0) != 0 || st.st_uid != user)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        // The cmdline ends in a NUL, so the split adds an empty last item; contains() compares
        // whole arguments, so an argument that merely holds the text does not match.
        const QList<QByteArray> arguments = commandLine.readAll().split('\0');
        if (arguments.contains(argument))
            found.append(pid);
    }
    ::closedir(proc);
    return found;
}

qsizetype endAll(const QByteArray &argument)
{
    const QList<pid_t> stale = find(argument);
    for (const pid_t pid : stale)
        ::kill(pid, SIGKILL);
    // One deadline serves every process, so the whole wait lasts at most about five seconds plus
    // one poll. The count returned is of processes found, including any still running when time
    // ran out.
    const auto deadline = std::chrono::steady_clock::now() + kGoneWithin;
    for (const pid_t pid : stale)
        while (isRunning(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kPollInterval);
    return stale.size();
}

} // namespace StaleOfficeProcesses
