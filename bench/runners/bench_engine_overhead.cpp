// Per-file overhead of the driver around a real engine: a route's wall time
// against the same engine command run directly (ffmpeg on a 10 s clip to MKV
// and to GIF, LibreOffice DOCX to PDF). Compare the Route and Direct pairs of
// each engine. engine_peak_MiB is the largest peak resident size of any
// process the run started, sampled from /proc so that an engine inside the
// sandbox counts; rusage_children_MiB is the largest peak of any reaped child
// since the program started (run one benchmark alone to read it), which stops
// at the sandbox.
#include "core/ConversionEngine.h"
#include "converters/engines/EngineRunners.h"
#include "support/BenchSupport.h"
#include "support/ProcessTreePeak.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// Inputs are built once in a temporary directory: a 10 s 320x240 clip at 25 frames with a sine
// tone, and a one-heading DOCX made by pandoc from Markdown.
struct Fixture {
    QTemporaryDir dir;
    QString clip;
    QString docx;
    Fixture()
    {
        // Set before any engine runs, so the LibreOffice profile that BM_LibreOfficeDirect names
        // under cache/Velmora/LibreOffice lies inside the temporary directory and goes with it.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        clip = dir.filePath("clip.mp4");
        run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-f", "lavfi",
                       "-i", "sine=frequency=440:duration=10", "-pix_fmt", "yuv420p", "-shortest", clip});
        QFile md(dir.filePath("letter.md"));
        md.open(QIODevice::WriteOnly);
        md.write("# Letter\n\nSome text for the benchmark.\n");
        md.close();
        docx = dir.filePath("letter.docx");
        run("pandoc", {"-o", docx, md.fileName()});
    }
    // Blocks with no timeout until the program ends; its exit status and output are not kept.
    static void run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(-1);
    }
    // Built on first call, outside every timed loop, and kept until the program exits, so all six
    // benchmarks share one set of inputs.
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

// ru_maxrss counts KiB on Linux, so dividing by 1024 gives MiB: 262144 KiB is 256 MiB.
double childrenRusageMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

void reportPeaks(benchmark::State &state, const ProcessTreePeak &peak)
{
    state.counters["engine_peak_MiB"] = peak.largestProcessMiB();
    state.counters["tree_peak_MiB"] = peak.wholeTreeMiB();
    state.counters["rusage_children_MiB"] = childrenRusageMiB();
}

// A one-step route straight from the source format to the target, with an id such as "mp4-to-mkv".
Conversion route(const QString &from, const QString &to)
{
    Conversion c;
    c.id = from + "-to-" + to;
    c.source = from;
    c.target = to;
    c.route = {from, to};
    return c;
}

void convertRoute(benchmark::State &state, const QString &input, const QString &from, const QString &to,
                  const QSet<QString> &tools)
{
    Fixture &fixture = Fixture::shared();
    const QString folder = fixture.dir.filePath("route");
    // Made before the loop so that its sampling spans every iteration; its figures are read once
    // the loop is done.
    const ProcessTreePeak peak;
    for (auto _ : state) {
        // The returned path is deleted with timing paused, so each iteration writes its output
        // afresh and the deletion stays out of the figure.
        const QString out = ConversionEngine::convert(input, route(from, to), folder, tools, {}, {}, {});
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
    reportPeaks(state, peak);
}

void runDirect(benchmark::State &state, const QString &program, const QStringList &arguments, const QString &output)
{
    const ProcessTreePeak peak;
    for (auto _ : state) {
        Fixture::run(program, arguments);
        state.PauseTiming();
        // The output may be a folder, as soffice's --outdir is, or a file, as ffmpeg's is; each
        // removal is a no-op on the other kind.
        QDir(output).removeRecursively();
        QFile::remove(output);
        state.ResumeTiming();
    }
    reportPeaks(state, peak);
}

const QStringList &ffmpegOptions()
{
    // Computed once and cached, so both MKV runs use the engine's own argument list and building
    // it stays out of the timed loop.
    static const QStringList options = ConversionEngine::ffmpegOutputArguments("mp4", "mkv");
    return options;
}

void BM_FFmpegRoute(benchmark::State &state)
{
    convertRoute(state, Fixture::shared().clip, "mp4", "mkv", {"ffmpeg"});
}

void BM_FFmpegDirect(benchmark::State &state)
{
    Fixture &fixture = Fixture::shared();
    const QString output = fixture.dir.filePath("direct.mkv");
    // -progress pipe:1 sends ffmpeg's progress to standard output, which QProcess takes in and
    // Fixture::run never reads.
    runDirect(state, "/usr/bin/ffmpeg",
              QStringList{"-hide_banner", "-nostdin", "-y", "-i", fixture.clip} + ffmpegOptions()
                  + QStringList{"-progress", "pipe:1", "-nostats", output},
              output);
}

void BM_FFmpegGifDirect(benchmark::State &state)
{
    Fixture &fixture = Fixture::shared();
    const QString output = fixture.dir.filePath("direct.gif");
    // The GIF arguments are built anew on each call, before runDirect starts its timing.
    runDirect(state, "/usr/bin/ffmpeg",
              QStringList{"-hide_banner", "-nostdin", "-y", "-i", fixture.clip}
                  + ConversionEngine::ffmpegOutputArguments("mp4", "gif")
                  + QStringList{"-progress", "pipe:1", "-nostats", output},
              output);
}

void BM_FFmpegGifRoute(benchmark::State &state)
{
    convertRoute(state, Fixture::shared().clip, "mp4", "gif", {"ffmpeg"});
}

void BM_LibreOfficeRoute(benchmark::State &state)
{
    convertRoute(state, Fixture::shared().docx, "docx", "pdf", {"soffice"});
}

void BM_LibreOfficeDirect(benchmark::State &state)
{
    Fixture &fixture = Fixture::shared();
    const QString outdir = fixture.dir.filePath("direct-out");
    // A file URL to the profile folder under the XDG cache set by the fixture, given to soffice
    // through -env:UserInstallation.
    const QString profile = "file://" + fixture.dir.filePath("cache/Velmora/LibreOffice/");
    runDirect(state, "/usr/bin/soffice",
              {"-env:UserInstallation=" + profile, "--headless", "--invisible", "--nodefault", "--nologo", "--norestore",
               "--nolockcheck", "--convert-to", "pdf:writer_pdf_Export", "--outdir", outdir, fixture.docx},
              outdir);
}

} // namespace

// Fixed iteration counts keep these slow runs short; GIF gets fewer runs than MKV.
BENCHMARK(BM_FFmpegDirect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FFmpegRoute)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FFmpegGifDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FFmpegGifRoute)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibreOfficeRoute)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibreOfficeDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // QCoreApplication is enough here, as none of these runs draw anything.
    return runBenchmarks<QCoreApplication>(argc, argv);
}
