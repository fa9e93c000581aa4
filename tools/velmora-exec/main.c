/*
 * velmora-exec PARENT PROGRAM [ARGUMENT...]
 *
 * Started by the process runner in place of PROGRAM: asks the kernel to kill
 * this process when the thread that started it goes away (the runner's thread
 * waits for the child, so in practice when Velmora dies, even by SIGKILL),
 * then becomes PROGRAM with the given arguments. The setting survives the
 * exec. PARENT is the runner's process id: when it is no longer our parent,
 * Velmora died before the setting took hold and PROGRAM is not started.
 *
 * Descriptor 3 reports to the runner: closed by a successful exec, or
 * carrying the exec's errno when PROGRAM could not be started.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { reportDescriptor = 3, notStarted = 127 };

static void report(int code)
{
    ssize_t written;
    do {
        written = write(reportDescriptor, &code, sizeof code);
    } while (written < 0 && errno == EINTR);
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return notStarted;
    fcntl(reportDescriptor, F_SETFD, FD_CLOEXEC);

    const long parent = strtol(argv[1], NULL, 10);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        report(errno);
        return notStarted;
    }
    if ((long)getppid() != parent) {
        report(ESRCH);
        return notStarted;
    }
    execv(argv[2], argv + 2);
    report(errno);
    return notStarted;
}
