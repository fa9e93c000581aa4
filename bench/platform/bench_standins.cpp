// The stand-in tools side by side with the programs they are measured
// against: wall time per run, and the child's peak resident memory.
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

extern char **environ;

namespace {

QString helper(const char *name)
{
    return QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/") + name;
}

// Runs a program and returns its peak resident memory in MB (-1 on failure).
double runChild(const std::vector<std::string> &args)
{
    const pid_t pid = spawnQuietly(args, environ);
    if (pid <= 0)
        return -1;
    int exitStatus = 0;
    rusage usage{};
    wait4(pid, &exitStatus, 0, &usage);
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

struct Fixtures {
    QTemporaryDir dir;
    std::string photo, pixel, wav;
    // Made by child processes, so that this process stays small: a child's
    // peak memory as reported by wait4 starts from its parent's size.
    Fixtures()
    {
        photo = dir.filePath("photo.jpg").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=4000x3000,noise=alls=12:allf=t",
                  "-frames:v", "1", "-q:v", "3", photo});
        pixel = dir.filePath("pixel.png").toStdString();
        runChild({"convert-im6.q16", "-size", "1x1", "xc:white", pixel});
        wav = dir.filePath("tone.wav").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-ac", "2",
                  wav});
    }
    std::string out(const std::string &name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};

const Fixtures &fixtures()
{
    static const Fixtures instance;
    return instance;
}

void measure(benchmark::State &state, const std::vector<std::string> &args)
{
    double peak = 0;
    for (auto _ : state) {
        const double rss = runChild(args);
        if (rss < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_MB"] = peak;
}

void SipsImage(benchmark::State &state, const char *format, const char *extension)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("sips").toStdString(), "-s", "format", format, f.photo, "--out",
                    f.out(std::string("sips.") + extension)});
}

void ConvertImage(benchmark::State &state, const char *extension)
{
    const Fixtures &f = fixtures();
    measure(state, {"convert-im6.q16", f.photo, f.out(std::string("magick.") + extension)});
}

void AfconvertM4A(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("afconvert").toStdString(), "-f", "m4af", "-d", "aac", "-b", "192000", f.wav,
                    f.out("afconvert.m4a")});
}

void FfmpegM4A(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {"ffmpeg", "-v", "error", "-y", "-i", f.wav, "-c:a", "aac", "-b:a", "192k", f.out("ffmpeg.m4a")});
}

void SipsStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("sips").toStdString(), "-s", "format", "png", f.pixel, "--out", f.out("pixel-out.png")});
}

// ImageMagick's start-up on the same 1-pixel picture, the figure sips's
// start-up is held against.
void ConvertStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {"convert-im6.q16", f.pixel, f.out("pixel-magick.png")});
}

// The floor of the memory figures: a trivial child started the same way.
void Baseline(benchmark::State &state)
{
    fixtures();
    measure(state, {"true"});
}

} // namespace

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(SipsImage, png, "png", "png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(ConvertImage, png, "png")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(SipsImage, tiff, "tiff", "tiff")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(ConvertImage, tiff, "tiff")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(SipsImage, heic, "heic", "heic")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(ConvertImage, heic, "heic")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(AfconvertM4A)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FfmpegM4A)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SipsStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(ConvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
