#pragma once

// Helpers shared by the benchmark programs.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The scratch folder a benchmark program keeps its fixtures in; removed when
// the program ends.
inline const QTemporaryDir &benchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs the registered benchmarks inside a Qt application of type App.
template <typename App>
int runBenchmarks(int argc, char **argv)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
