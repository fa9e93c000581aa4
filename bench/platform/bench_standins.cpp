// The stand-in tools side by side with the programs they are measured
// against: wall time per run, and the child's peak resident memory.
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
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

struct ChildRun {
    double peakMB = -1;  // -1: the program failed
    double cpuMs = 0;    // user and system time
};

// Runs a program and returns its peak resident memory and CPU time.
ChildRun runChild(const std::vector<std::string> &args)
{
    const pid_t pid = spawnQuietly(args, environ);
    if (pid <= 0)
        return {};
    int exitStatus = 0;
    rusage usage{};
    wait4(pid, &exitStatus, 0, &usage);
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return {};
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {usage.ru_maxrss / 1024.0, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

struct Fixtures {
    QTemporaryDir dir;
    std::string photo, bigPhoto, bigPhoto444, pixel, wav, tinyWav, tinyMovie, tinyText, iconset;
    // Made by child processes, so that this process stays small: a child's
    // peak memory as reported by wait4 starts from its parent's size.
    Fixtures()
    {
        photo = dir.filePath("photo.jpg").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=4000x3000,noise=alls=12:allf=t",
                  "-frames:v", "1", "-q:v", "3", photo});
        // 48 megapixels, a large phone camera's picture: the HEIC memory figure.
        bigPhoto = dir.filePath("photo48.jpg").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=8000x6000,noise=alls=12:allf=t",
                  "-frames:v", "1", "-q:v", "3", bigPhoto});
        // The same with full chroma, as cameras and editors save at high quality.
        bigPhoto444 = dir.filePath("photo48-444.jpg").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=8000x6000,noise=alls=12:allf=t",
                  "-frames:v", "1", "-pix_fmt", "yuvj444p", "-q:v", "3", bigPhoto444});
        pixel = dir.filePath("pixel.png").toStdString();
        runChild({"convert-im6.q16", "-size", "1x1", "xc:white", pixel});
        wav = dir.filePath("tone.wav").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-ac", "2",
                  wav});
        // The trivial inputs of the start-up figures.
        tinyWav = dir.filePath("tiny.wav").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1", "-ac", "2",
                  tinyWav});
        tinyMovie = dir.filePath("tiny.mov").toStdString();
        runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi",
                  "-i", "sine=duration=0.3", "-t", "0.3", "-c:v", "mpeg4", "-c:a", "aac", tinyMovie});
        tinyText = dir.filePath("tiny.txt").toStdString();
        QFile text(QString::fromStdString(tinyText));
        if (text.open(QIODevice::WriteOnly))
            text.write("Hello.\n");
        text.close();
        QDir(dir.path()).mkdir("icon.iconset");
        iconset = dir.filePath("icon.iconset").toStdString();
        runChild({"convert-im6.q16", "-size", "16x16", "xc:red", iconset + "/icon_16x16.png"});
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
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        const ChildRun run = runChild(args);
        if (run.peakMB < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        peak = std::max(peak, run.peakMB);
        cpu += run.cpuMs;
    }
    state.counters["peak_rss_MB"] = peak;
    // The child's own CPU time, less swayed by a busy machine than wall time.
    state.counters["child_cpu_ms"] = cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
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

// Both at the quality the application asks of sips: the encoder's memory
// grows with the bits it writes, so the figures compare only at one quality.
void SipsHeic48MP(benchmark::State &state, bool fullChroma)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("sips").toStdString(), "-s", "format", "heic", "-s", "formatOptions", "high",
                    fullChroma ? f.bigPhoto444 : f.bigPhoto, "--out", f.out("sips48.heic")});
}

void ConvertHeic48MP(benchmark::State &state, bool fullChroma)
{
    const Fixtures &f = fixtures();
    measure(state, {"convert-im6.q16", fullChroma ? f.bigPhoto444 : f.bigPhoto, "-quality", "90",
                    f.out("magick48.heic")});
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

// The other stand-ins' start-up, each on a trivial input: held against
// ImageMagick's start-up too.
void AfconvertStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("afconvert").toStdString(), "-f", "WAVE", "-d", "LEI16", f.tinyWav, f.out("tiny-out.wav")});
}

void AvconvertStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("avconvert").toStdString(), "--source", f.tinyMovie, "--output", f.out("tiny-out.m4a"),
                    "--preset", "PresetAppleM4A", "--replace"});
}

void TextutilStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("textutil").toStdString(), "-convert", "html", "-output", f.out("tiny-out.html"),
                    f.tinyText});
}

void IconutilStartup(benchmark::State &state)
{
    const Fixtures &f = fixtures();
    measure(state, {helper("iconutil").toStdString(), "-c", "icns", f.iconset, "-o", f.out("tiny-out.icns")});
}

// ImageMagick's start-up on the same 1-pixel picture, the figure the
// stand-ins' start-up is held against.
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
BENCHMARK_CAPTURE(SipsHeic48MP, yuv420, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ConvertHeic48MP, yuv420, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(SipsHeic48MP, yuv444, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ConvertHeic48MP, yuv444, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(AfconvertM4A)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FfmpegM4A)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SipsStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(AfconvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(AvconvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(TextutilStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(IconutilStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(ConvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
