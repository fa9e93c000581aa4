// What the engines' sandbox costs: each benchmark runs the same command in
// the sandbox and directly, alternating within one process so that both
// halves meet the same machine load. Read `ratio` (sandboxed / direct wall
// time); `load1` is the machine's one-minute load average when the benchmark
// ended, which says how far the figures can be trusted.
#include "converters/engines/EngineSandbox.h"
#include "core/AppPaths.h"
#include "core/EngineMemoryBounds.h"
#include "core/process/CommandRunner.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString png;    // 1200 × 800, a small everyday picture
    QString photo;  // 12 megapixels, a phone camera's picture
    QString clip;   // 5 s of 640 × 360 video
    Fixture()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        png = dir.filePath("picture.png");
        make({"-f", "lavfi", "-i", "testsrc2=size=1200x800", "-frames:v", "1", png});
        photo = dir.filePath("photo.jpg");
        make({"-f", "lavfi", "-i", "testsrc2=size=4000x3000,noise=alls=12:allf=t", "-frames:v", "1", "-q:v", "3", photo});
        clip = dir.filePath("clip.mp4");
        make({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=5", "-pix_fmt", "yuv420p", clip});
    }
    static void make(const QStringList &arguments)
    {
        CommandRunner::run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    }
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

QString helper(const QString &name)
{
    return QFileInfo(QDir(AppPaths::helperDirectory()).filePath(name)).canonicalFilePath();
}

// The arguments of one run, given the folder its output goes to.
using Arguments = std::function<QStringList(const QString &folder)>;

// Runs `program` once, sandboxed as the runners do (its input readable, our
// own helper folders shown, the output in the private folder) or directly
// with the same cleared environment; its wall time in milliseconds, or a
// negative figure when it failed.
double runOnce(const QString &toolID, const QString &program, const QString &input, const Arguments &arguments,
               bool sandboxed)
{
    QTemporaryDir work(Fixture::shared().dir.filePath("run-XXXXXX"));
    EngineSandbox sandbox(work.path());
    sandbox.addInput(input);
    const QString helpers = QFileInfo(AppPaths::helperDirectory()).canonicalFilePath();
    sandbox.addProgramFolder(helpers);
    sandbox.addProgramFolder(QDir::cleanPath(helpers + QStringLiteral("/../../lib/velmora")));
    const QStringList commandLine = arguments(work.path());
    EngineSandbox::Command command = sandbox.command(program, commandLine);
    if (!sandboxed) {
        command.program = program;
        command.arguments = commandLine;
    }
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = CommandRunner::run(command.program, command.arguments, std::nullopt, {}, {}, {},
                                                    command.environment, EngineMemoryBounds::optionsFor(toolID));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result.exitCode == 0 ? ms : -1;
}

void compare(benchmark::State &state, const QString &toolID, const QString &program, const QString &input,
             const Arguments &arguments)
{
    if (!EngineSandbox::isAvailable()) {
        state.SkipWithError("bubblewrap makes no sandbox on this machine");
        return;
    }
    double direct = 0, sandboxed = 0;
    bool sandboxFirst = false;
    for (auto _ : state) {
        // Alternate which half goes first, so that neither always runs on a
        // cache the other warmed.
        sandboxFirst = !sandboxFirst;
        const double first = runOnce(toolID, program, input, arguments, sandboxFirst);
        const double second = runOnce(toolID, program, input, arguments, !sandboxFirst);
        if (first < 0 || second < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        sandboxed += sandboxFirst ? first : second;
        direct += sandboxFirst ? second : first;
        state.SetIterationTime((first + second) / 1000.0);
    }
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["direct_ms"] = direct / runs;
    state.counters["sandboxed_ms"] = sandboxed / runs;
    state.counters["ratio"] = direct > 0 ? sandboxed / direct : 0;
    state.counters["load1"] = loadAverage();
}

void BM_SipsPngToJpeg(benchmark::State &state)
{
    const Fixture &f = Fixture::shared();
    compare(state, "sips", helper("sips"), f.png, [&](const QString &folder) {
        return QStringList{"-s", "format", "jpeg", f.png, "--out", QDir(folder).filePath("picture.jpg")};
    });
}

void BM_SipsJpegToHeic12MP(benchmark::State &state)
{
    const Fixture &f = Fixture::shared();
    compare(state, "sips", helper("sips"), f.photo, [&](const QString &folder) {
        return QStringList{"-s", "format", "heic", "-s", "formatOptions", "high", f.photo, "--out",
                           QDir(folder).filePath("photo.heic")};
    });
}

void ffmpegTo(benchmark::State &state, const QString &codec)
{
    const Fixture &f = Fixture::shared();
    compare(state, "ffmpeg", QStandardPaths::findExecutable("ffmpeg"), f.clip, [&](const QString &folder) {
        return QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y", "-i", f.clip, "-c:v", codec,
                           QDir(folder).filePath("clip.mkv")};
    });
}

void BM_FFmpegToH264(benchmark::State &state)
{
    ffmpegTo(state, "libx264");
}

void BM_FFmpegToH265(benchmark::State &state)
{
    ffmpegTo(state, "libx265");
}

} // namespace

BENCHMARK(BM_SipsPngToJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SipsJpegToHeic12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FFmpegToH264)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FFmpegToH265)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
