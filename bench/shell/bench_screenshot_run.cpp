// The screenshot mode's time beyond its fixed waits: the whole run of the
// real program (headless, real engines, two short videos and a camera RAW
// made here) against the sum of the waits the script sleeps through. The
// overhead includes two engine scans and three conversions; they are timed
// alone too, so what is left is the application's own.
#include "core/ConversionEngine.h"
#include "core/catalog/CatalogStore.h"
#include "native/NativeFixtures.h"
#include "shell/ScreenshotMode.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

struct Samples {
    QString folder;
    QString input;
    Samples()
    {
        folder = benchFolder().filePath(QStringLiteral("shots"));
        input = folder + QStringLiteral("/input");
        QDir().mkpath(input);
        for (const char *name : {"a.MOV", "b.mp4"}) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                    "testsrc=size=160x120:rate=10", "-t", "1", "-pix_fmt", "yuv420p",
                                                    input + u'/' + QLatin1String(name)});
            ffmpeg.waitForFinished(-1);
        }
        QFile raw(input + QStringLiteral("/shot.dng"));
        raw.open(QIODevice::WriteOnly);
        raw.write(NativeFixtures::linearDng(320, 240));
    }
    // Removes what a run wrote, so every run converts afresh.
    void clean() const
    {
        for (const QString &name : QDir(input).entryList({QStringLiteral("*-converted*")}, QDir::Files))
            QFile::remove(input + u'/' + name);
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files))
            QFile::remove(folder + u'/' + name);
    }
    static const Samples &shared()
    {
        static Samples samples;
        return samples;
    }
};

// One engine scan, as the run makes twice (at start, and for the machine
// without engines), in seconds.
double engineScanSeconds()
{
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(ConversionEngine::checkTools({}));
    return clock.nsecsElapsed() / 1e9;
}

// The two GIFs and the JPEG of the run, converted directly, in seconds.
double sampleConversionSeconds(const Samples &samples)
{
    const ConversionCatalog catalog = CatalogStore::load();
    const auto find = [&](const QString &source, const QString &target) {
        for (const Conversion &c : catalog.conversions)
            if (c.source == source && c.target == target && c.kind == ConversionKind::direct)
                return c;
        return Conversion{};
    };
    const QSet<QString> tools = ConversionEngine::workingToolIDs({});
    samples.clean();
    QElapsedTimer clock;
    clock.start();
    ConversionEngine::convert(samples.input + QStringLiteral("/a.MOV"), find(QStringLiteral("mov"), QStringLiteral("gif")),
                              std::nullopt, tools, {}, {}, {});
    ConversionEngine::convert(samples.input + QStringLiteral("/b.mp4"), find(QStringLiteral("mp4"), QStringLiteral("gif")),
                              std::nullopt, tools, {}, {}, {});
    ConversionEngine::convert(samples.input + QStringLiteral("/shot.dng"),
                              find(QStringLiteral("dng"), QStringLiteral("jpg")), std::nullopt, tools, {}, {}, {});
    const double seconds = clock.nsecsElapsed() / 1e9;
    samples.clean();
    return seconds;
}

// Counters: waits_s (the script's fixed sleeps), overhead_s (wall time beyond
// them), engines_s (two engine scans and the three conversions, timed alone)
// and own_s (the overhead less the engines' time: start, drawing, pictures,
// polling, quitting).
void BM_ScreenshotRun(benchmark::State &state)
{
    const Samples &samples = Samples::shared();
    const double waits = std::chrono::duration<double>(ScreenshotMode::fixedWaits()).count();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), benchFolder().filePath(QStringLiteral("config")));
    double total = 0;
    double engines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engines += 2 * engineScanSeconds() + sampleConversionSeconds(samples);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        velmora.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"),
                      {QStringLiteral("--render-screenshots"), samples.folder});
        velmora.waitForFinished(-1);
        total += clock.nsecsElapsed() / 1e9;
        if (velmora.exitCode() != 0 || !velmora.readAllStandardOutput().contains("screenshot: done"))
            state.SkipWithError("the screenshot run failed");
    }
    const double runs = double(state.iterations());
    state.counters["waits_s"] = waits;
    state.counters["overhead_s"] = total / runs - waits;
    state.counters["engines_s"] = engines / runs;
    state.counters["own_s"] = (total - engines) / runs - waits;
}
BENCHMARK(BM_ScreenshotRun)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
