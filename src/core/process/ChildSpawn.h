#pragma once

#include "core/process/MemoryBound.h"

#include <sys/types.h>

// Starts a program as a child that cannot outlive the thread that starts it:
// the kernel kills the child (SIGKILL) when that thread ends, and so when
// Velmora dies in any way, kill -9 included. The runner's threads wait for
// their child until it has been reaped, so only Velmora's death can set it off.
//
// posix_spawn cannot ask for that signal, and an exec shim would double the
// cost of every run; so this does what posix_spawn does inside (a clone that
// shares memory and suspends the caller until the exec) with the one extra
// call. Between the clone and the exec the child makes nothing but system
// calls, on data prepared here.
namespace ChildSpawn {

// The child gets standard input from /dev/null, `outputWrite` and
// `errorWrite` as standard output and error, no other descriptor, a process
// group of its own, every signal at its default action and none blocked,
// and `bound` (when given) as a limit it cannot raise. Returns the child's
// id, or -1 with errno set when it could not be started (a failed exec
// included: the child has then been reaped).
pid_t start(const char *path, char *const argv[], char *const envp[], int outputWrite, int errorWrite,
            const MemoryBound *bound = nullptr);

// The same for a program meant to outlive Velmora (a terminal window the user
// follows): a session of its own instead of a process group, and no signal
// when the starting thread ends. Standard output and error both go to
// `outputWrite`.
pid_t startDetached(const char *path, char *const argv[], char *const envp[], int outputWrite);

} // namespace ChildSpawn
