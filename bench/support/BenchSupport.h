#pragma once

// Helpers shared by the benchmark programs.
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>

#include <string>
#include <vector>

// The scratch folder a benchmark program keeps its fixtures in; removed when
// the program ends.
inline const QTemporaryDir &benchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Programs that need Qt Gui draw offscreen when no display is there (a
// terminal on a server, CI), unless a platform was chosen.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the registered benchmarks inside a Qt application of type App.
template <typename App>
int runBenchmarks(int argc, char **argv)
{
    useOffscreenWithoutDisplay();
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Starts a program found on PATH with its output and errors to /dev/null, in
// the environment `envp`; its process id, or -1 when it could not start.
inline pid_t spawnQuietly(const std::vector<std::string> &args, char *const *envp)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}
