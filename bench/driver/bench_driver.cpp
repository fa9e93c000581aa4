// The driver's own overhead: a one-hop copy route (a format in no table is
// copied) against a plain file copy.
#include "core/ConversionEngine.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString input;
    // Writes size bytes of 'v' to input.bin in the fixture's own temporary directory, which is
    // removed along with the fixture.
    explicit Fixture(qint64 size)
    {
        input = dir.filePath("input.bin");
        QFile f(input);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'v'));
    }
};

Conversion copyConversion()
{
    Conversion c;
    c.id = "bin-to-bin";
    c.source = "bin";
    c.target = "bin";
    // A two-entry route is one hop from bin to bin; the other fields keep their defaults.
    c.route = {"bin", "bin"};
    return c;
}

void BM_ConvertCopyRoute(benchmark::State &state)
{
    Fixture fixture(state.range(0));
    const Conversion conversion = copyConversion();
    // An empty tool set, so the copy route runs without any engine.
    const QSet<QString> tools;
    for (auto _ : state) {
        const QString out = ConversionEngine::convert(fixture.input, conversion, std::nullopt, tools, {},
                                                      [](const QString &) {}, [](double) {});
        // Removing the output outside the timing gives the next iteration the same starting state.
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainCopy(benchmark::State &state)
{
    Fixture fixture(state.range(0));
    const QString out = fixture.dir.filePath("input-converted.bin");
    for (auto _ : state) {
        // QFile::copy does not overwrite an existing file, so the removal below is what lets every
        // iteration copy.
        QFile::copy(fixture.input, out);
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// 4 << 10 is 4 KiB and 16 << 20 is 16 MiB.
BENCHMARK(BM_ConvertCopyRoute)->Arg(4 << 10)->Arg(16 << 20);
BENCHMARK(BM_PlainCopy)->Arg(4 << 10)->Arg(16 << 20);
BENCHMARK_MAIN();
