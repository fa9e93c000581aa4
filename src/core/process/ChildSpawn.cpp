#include "core/process/ChildSpawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildSpawn {

namespace {

// The child's own stack while it shares the caller's memory.
constexpr size_t kStackSize = 64 * 1024;

struct Setup {
    const char *path;
    char *const *argv;
    char *const *envp;
    int outputWrite;
    int errorWrite;
    const MemoryBound *bound;
    pid_t parent;
    bool detached;
    int startError; // set by the child when it cannot become the program
};

[[noreturn]] void fail(Setup *setup, int code)
{
    setup->startError = code > 0 ? code : EIO;
    _exit(127);
}

void closeFrom(int first)
{
    if (syscall(SYS_close_range, unsigned(first), ~0u, 0u) == 0)
        return;
    rlimit limit{};
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? int(limit.rlim_cur)
                                                                                                : 65536;
    for (int fd = first; fd < last; ++fd)
        close(fd);
}

// Lowers the soft and hard limit of the bound's kind to its size; a limit
// that is lower already stays.
bool applyBound(const MemoryBound &bound)
{
    const int resource = bound.kind == MemoryBound::Kind::addressSpace ? RLIMIT_AS : RLIMIT_DATA;
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return false;
    const rlim_t bytes = rlim_t(bound.bytes);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bytes)
        limit.rlim_max = bytes;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    return setrlimit(resource, &limit) == 0;
}

// Runs in the child until the exec.
int childMain(void *argument)
{
    auto *setup = static_cast<Setup *>(argument);
    // No handler of Velmora's may run here: every signal to its default.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &byDefault, nullptr);

    if (setup->detached) {
        if (setsid() < 0)
            fail(setup, errno);
    } else {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail(setup, errno);
        // Velmora died before the request took hold: start nothing.
        if (getppid() != setup->parent)
            fail(setup, ESRCH);
        if (setpgid(0, 0) != 0)
            fail(setup, errno);
    }

    const int input = open("/dev/null", O_RDONLY);
    if (input < 0)
        fail(setup, errno);
    if ((input != STDIN_FILENO && dup2(input, STDIN_FILENO) < 0)
        || dup2(setup->outputWrite, STDOUT_FILENO) < 0 || dup2(setup->errorWrite, STDERR_FILENO) < 0)
        fail(setup, errno);
    closeFrom(STDERR_FILENO + 1);
    if (setup->bound && !applyBound(*setup->bound))
        fail(setup, errno);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(setup->path, setup->argv, setup->envp);
    fail(setup, errno);
}

} // namespace

namespace {

pid_t spawn(Setup setup)
{
    void *stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    // Blocked until the child has reset the handlers: none of ours may run
    // in it while it shares our memory.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t child = clone(childMain, static_cast<char *>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD,
                              &setup);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    munmap(stack, kStackSize);

    if (child < 0) {
        errno = cloneError;
        return -1;
    }
    // The clone returns once the child has executed the program or given up.
    if (setup.startError != 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        errno = setup.startError;
        return -1;
    }
    return child;
}

} // namespace

pid_t start(const char *path, char *const argv[], char *const envp[], int outputWrite, int errorWrite,
            const MemoryBound *bound)
{
    return spawn(Setup{path, argv, envp, outputWrite, errorWrite, bound, getpid(), false, 0});
}

pid_t startDetached(const char *path, char *const argv[], char *const envp[], int outputWrite)
{
    return spawn(Setup{path, argv, envp, outputWrite, outputWrite, nullptr, getpid(), true, 0});
}

} // namespace ChildSpawn
