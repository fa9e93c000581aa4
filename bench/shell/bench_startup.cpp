// Start-up of the real program (build/bin/velmora) as a user sees it, from
// exec to the window's final picture, empty and with 10,000 files given on
// the command line. The program is watched from outside, unchanged: it runs
// on its own Xvfb display under a window manager, and the screen is read
// again and again until it has not changed for a while. The final picture is
// the last state the screen reached; its time is the first reading of it.
// Changes of a few pixels (a blinking text cursor) are not a new state.
// Counters: map_ms (the first picture of the window at all) and the number
// of states between (frames the next moments redrew).
//
// With VELMORA_BENCH_STATES naming a folder, every state each launch reached
// is written there as a PNG ("<files>-<launch>-<state>-<ms>.png") to be
// looked at.
//
// Needs Xvfb and openbox (scripts/setup.sh installs them); skipped without.
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 1440;
constexpr int screenHeight = 900;
// A state that has held this long is taken as the final picture.
constexpr auto settle = std::chrono::seconds(5);
constexpr auto giveUp = std::chrono::seconds(30);
// Fewer changed pixels than this are a cursor blink, not a new state.
constexpr long blinkPixels = 200;

pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnvironment)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string line(*entry);
        const std::string name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const std::string &extra : extraEnvironment)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(line);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    return spawnQuietly(args, envp.data());
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An Xvfb display of its own with openbox on it, for the program's whole run.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty())
            return;
        for (int number = 91; number < 140 && !m_display; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            m_name = ":" + std::to_string(number);
            m_server = spawn({xvfb.toStdString(), m_name, "-screen", "0",
                              std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", "-nolisten",
                              "tcp"},
                             {});
            for (int i = 0; i < 100 && !m_display; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                m_display = XOpenDisplay(m_name.c_str());
            }
            if (!m_display)
                stop(m_server);
        }
        if (!m_display)
            return;
        m_manager = spawn({openbox.toStdString()}, {"DISPLAY=" + m_name});
        // The manager is ready once it announces itself on the root window.
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 200 && !managerRuns(check); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~VirtualDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
        stop(m_manager);
        stop(m_server);
    }
    Display *display() const { return m_display; }
    const std::string &name() const { return m_name; }

private:
    bool managerRuns(Atom check) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data);
        if (data)
            XFree(data);
        return items == 1;
    }

    std::string m_name;
    Display *m_display = nullptr;
    pid_t m_server = -1;
    pid_t m_manager = -1;
};

VirtualDisplay &virtualDisplay()
{
    static VirtualDisplay instance;
    return instance;
}

// One reading of the whole screen.
std::vector<uint32_t> readScreen(Display *display)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, screenWidth, screenHeight, AllPlanes,
                              ZPixmap);
    std::vector<uint32_t> pixels(size_t(screenWidth) * screenHeight);
    if (image) {
        for (int y = 0; y < screenHeight; ++y)
            std::memcpy(pixels.data() + size_t(y) * screenWidth, image->data + size_t(y) * image->bytes_per_line,
                        size_t(screenWidth) * 4);
        XDestroyImage(image);
    }
    return pixels;
}

// Writes one state where VELMORA_BENCH_STATES asks for it.
void keepState(const std::vector<uint32_t> &pixels, size_t files, int launch, int state, double seconds)
{
    const QString folder = qEnvironmentVariable("VELMORA_BENCH_STATES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QImage image(reinterpret_cast<const uchar *>(pixels.data()), screenWidth, screenHeight,
                       screenWidth * 4, QImage::Format_RGB32);
    image.save(QDir(folder).filePath(QStringLiteral("%1-%2-%3-%4ms.png")
                                         .arg(files)
                                         .arg(launch)
                                         .arg(state)
                                         .arg(qRound(seconds * 1000))));
}

long changedPixels(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    long changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF) ? 1 : 0;
    return changed;
}

struct StartUp {
    double mapSeconds = 0;
    double finalSeconds = 0;
    int states = 0;
};

// A private home for the program: settings that skip the welcome sheet, and
// its own runtime folder so that no running Velmora takes the launch over.
struct Home {
    QString config = benchFolder().filePath(QStringLiteral("config"));
    QString runtime = benchFolder().filePath(QStringLiteral("runtime"));
    Home()
    {
        QDir().mkpath(config + QStringLiteral("/Velmora"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(config + QStringLiteral("/Velmora/Velmora.ini"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("[General]\nwelcomeShown=true\n");
    }
};

std::optional<StartUp> launch(const std::vector<std::string> &files, int launchNumber)
{
    static const Home home;
    Display *display = virtualDisplay().display();
    const std::vector<uint32_t> empty = readScreen(display);
    std::vector<std::string> args{VELMORA_BINARY_DIR "/bin/velmora"};
    args.insert(args.end(), files.begin(), files.end());
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(args, {"DISPLAY=" + virtualDisplay().name(), "QT_QPA_PLATFORM=xcb",
                                   "XDG_CONFIG_HOME=" + home.config.toStdString(),
                                   "XDG_RUNTIME_DIR=" + home.runtime.toStdString()});
    if (pid <= 0)
        return std::nullopt;

    StartUp result;
    std::vector<uint32_t> state = empty;
    Clock::time_point stateSince = start;
    bool mapped = false;
    while (Clock::now() - start < giveUp) {
        // What the reading shows was there when it was asked for at the latest.
        const Clock::time_point read = Clock::now();
        std::vector<uint32_t> screen = readScreen(display);
        if (changedPixels(screen, state) >= blinkPixels) {
            if (!mapped) {
                mapped = true;
                result.mapSeconds = std::chrono::duration<double>(read - start).count();
            }
            ++result.states;
            keepState(screen, files.size(), launchNumber, result.states,
                      std::chrono::duration<double>(read - start).count());
            state = std::move(screen);
            stateSince = read;
        } else if (mapped && read - stateSince >= settle) {
            break;
        }
    }
    stop(pid);
    if (!mapped || Clock::now() - start >= giveUp)
        return std::nullopt;
    result.finalSeconds = std::chrono::duration<double>(stateSince - start).count();
    // The screen is empty again before the next launch.
    for (int i = 0; i < 100 && changedPixels(readScreen(display), empty) >= blinkPixels; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return result;
}

const std::vector<std::string> &queuedFiles(int count)
{
    static std::vector<std::string> files;
    if (int(files.size()) != count) {
        files.clear();
        const QDir folder(benchFolder().filePath(QStringLiteral("queue")));
        folder.mkpath(QStringLiteral("."));
        for (int i = 0; i < count; ++i) {
            const QString path = folder.filePath(QStringLiteral("clip-%1.mov").arg(i, 5, 10, QLatin1Char('0')));
            QFile file(path);
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.write("x");
            files.push_back(path.toStdString());
        }
    }
    return files;
}

void BM_StartToFinalPicture(benchmark::State &state)
{
    if (!virtualDisplay().display()) {
        state.SkipWithError("Xvfb and openbox are needed");
        return;
    }
    const std::vector<std::string> &files = queuedFiles(int(state.range(0)));
    double map = 0;
    double states = 0;
    int launches = 0;
    for (auto _ : state) {
        const std::optional<StartUp> run = launch(files, ++launches);
        if (!run) {
            state.SkipWithError("the window did not reach a steady picture");
            return;
        }
        state.SetIterationTime(run->finalSeconds);
        map += run->mapSeconds;
        states += run->states;
    }
    state.counters["files"] = double(state.range(0));
    state.counters["map_ms"] = map * 1000.0 / double(state.iterations());
    state.counters["states"] = states / double(state.iterations());
}
BENCHMARK(BM_StartToFinalPicture)
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
