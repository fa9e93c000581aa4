// Per-run cost of CommandRunner::run against a bare posix_spawn + waitpid of
// the same program; the difference is the runner's own overhead.
#include "core/process/CommandRunner.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawn takes the environment as a pointer array, so the process's own environ is passed to
// each child unchanged.
extern char **environ;

// This is the floor the runner is measured against: one spawn of /bin/true with no file actions or
// attributes, then a blocking reap, per iteration.
static void BM_BareSpawnTrue(benchmark::State &state)
{
    char path[] = "/bin/true";
    char *argv[] = {path, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // On the first failed spawn the benchmark is marked skipped and the loop left, so a
        // missing /bin/true ends it at once.
        if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        // Reaping inside the loop puts the child's run to exit in the measured time, as the
        // runner's wait does, and leaves no zombie behind.
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_CommandRunnerTrue(benchmark::State &state)
{
    CommandRunner::childEnvironment(); // computed once, outside the measurement
    for (auto _ : state) {
        const CommandResult result = CommandRunner::run(QStringLiteral("/bin/true"), {});
        benchmark::DoNotOptimize(result.exitCode);
    }
}
BENCHMARK(BM_CommandRunnerTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The shell writes one line to each of its two output streams, and the two callbacks feed one
// counter, so line delivery's cost shows against BM_CommandRunnerTrue.
static void BM_CommandRunnerWithLines(benchmark::State &state)
{
    int lines = 0;
    for (auto _ : state) {
        const CommandResult result = CommandRunner::run(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo one; echo two >&2")}, std::nullopt,
            [&](const QString &) { ++lines; }, [&](const QString &) { ++lines; });
        benchmark::DoNotOptimize(result.exitCode);
    }
    // The count is used after the loop so that the work of the callbacks is kept.
    benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_CommandRunnerWithLines)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
