#include "core/process/SandboxLayout.h"

#include <QFileInfo>

namespace SandboxLayout {

namespace {

// What of /etc the engines need: the loader's cache, fonts, alternatives,
// time zone, paper size and LibreOffice's own settings. Accounts and the rest
// stay out, and so does what only ldconfig reads or what names locales by
// alias (engines get a full locale name): every entry is one more mount for
// each start.
const QStringList &systemSettings()
{
    static const QStringList entries = {"/etc/ld.so.cache", "/etc/fonts",      "/etc/alternatives",
                                        "/etc/localtime",   "/etc/papersize",  "/etc/libreoffice",
                                        "/etc/mime.types",  "/var/cache/fontconfig"};
    return entries;
}

// Where the engines count the processors and their nodes (glibc, libnuma and
// with it the thread pools of x265 and ffmpeg): without them an encoder runs
// a single thread. They hold the machine's topology, none of the user's data;
// the rest of the system's devices (memory blocks, error counters) stays out.
const QStringList &processorTopology()
{
    static const QStringList folders = {"/sys/devices/system/cpu", "/sys/devices/system/node"};
    return folders;
}

} // namespace

const QStringList &systemFolders()
{
    static const QStringList folders = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt"};
    return folders;
}

QStringList baseArguments()
{
    QStringList arguments;
    for (const QString &folder : systemFolders()) {
        const QFileInfo info(folder);
        if (info.isSymLink())
            arguments << "--symlink" << info.symLinkTarget() << folder;
        else if (info.isDir())
            arguments << "--ro-bind" << folder << folder;
    }
    for (const QString &entry : systemSettings())
        arguments << "--ro-bind-try" << entry << entry;
    for (const QString &folder : processorTopology())
        arguments << "--ro-bind-try" << folder << folder;
    // The devices engines open, each one mount; bubblewrap's own --dev adds
    // a terminal, a pseudo-terminal file system and more for every start. A
    // device the machine lacks (a small container) is left out, as outside.
    arguments << "--proc" << "/proc" << "--tmpfs" << "/dev";
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"})
        arguments << "--dev-bind-try" << device << device;
    arguments << "--symlink" << "/proc/self/fd" << "/dev/fd" << "--symlink" << "/proc/self/fd/0" << "/dev/stdin"
              << "--symlink" << "/proc/self/fd/1" << "/dev/stdout" << "--symlink" << "/proc/self/fd/2" << "/dev/stderr"
              << "--dir" << "/dev/shm" << "--tmpfs" << "/tmp";
    // No network and a process namespace of its own, whose /proc shows the
    // sandbox's processes only, never Velmora's; the engine dies with the
    // runner that started it.
    arguments << "--unshare-all" << "--unshare-pid" << "--die-with-parent";
    return arguments;
}

} // namespace SandboxLayout
