#pragma once

// Helpers shared by the benchmark programs.
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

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
