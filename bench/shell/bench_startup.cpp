// Start-up of the real program (build/bin/velmora) as a user sees it, from
// exec to the window's final picture, empty and with 10,000 files given on
// the command line. The program is watched from outside, unchanged: it runs
// on its own Xvfb display under a window manager, and the screen is read
// again and again until it has not changed for a while. The final picture is
// the last state the screen reached; its time is the first reading of it.
// Changes of a few pixels (a blinking text cursor) are not a new state.
// Counters: map_ms (the first picture of the window at all) and the number
// of states between (frames the next moments redrew). Converseen, a light Qt
// converter, is measured the same way beside it where it is installed.
//
// With VELMORA_BENCH_STATES naming a folder, every state each launch reached
// is written there as a PNG ("<program>-<files>-<launch>-<state>-<ms>.png") to be
// looked at.
//
// Each program runs with a session bus of its own, as in a desktop session.
//
// Needs Xvfb and openbox (scripts/setup.sh installs them with dbus-daemon);
// skipped without. Without dbus-daemon it runs with no bus and says so.
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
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
// Readings of the screen are this far apart, at the least.
constexpr auto readingPause = std::chrono::milliseconds(4);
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
        startSessionBus();
    }
    ~VirtualDisplay()
    {
        stop(m_bus);
        if (m_display)
            XCloseDisplay(m_display);
        stop(m_manager);
        stop(m_server);
    }
    Display *display() const { return m_display; }
    const std::string &name() const { return m_name; }
    // The session bus's address, as a desktop session gives it to programs;
    // empty when no bus could be started.
    const std::string &busAddress() const { return m_busAddress; }

private:
    // A desktop session has a message bus. Without one, each Qt program
    // forks to look for a bus launcher, a cost no user's session has.
    void startSessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            std::fprintf(stderr, "dbus-daemon is not installed: the programs start with no session bus\n");
            return;
        }
        const QString socket = benchFolder().filePath(QStringLiteral("session-bus"));
        m_bus = spawn({daemon.toStdString(), "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + socket.toStdString()},
                      {});
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (QFile::exists(socket))
            m_busAddress = "unix:path=" + socket.toStdString();
        else
            std::fprintf(stderr, "the session bus did not start: the programs start with no session bus\n");
    }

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
    pid_t m_bus = -1;
    std::string m_busAddress;
};

VirtualDisplay &virtualDisplay()
{
    static VirtualDisplay instance;
    return instance;
}

// One reading of the whole screen, through shared memory where the server
// offers it: a reading through the socket copies 5 MB and takes long enough
// under load to blur the moments it is meant to tell apart.
class ScreenReader {
public:
    explicit ScreenReader(Display *display) : m_display(display)
    {
        if (!XShmQueryExtension(display))
            return;
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &m_segment, screenWidth, screenHeight);
        if (!m_image)
            return;
        m_segment.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * screenHeight, IPC_CREAT | 0600);
        m_segment.shmaddr = m_image->data = static_cast<char *>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        // Removed now, freed once both sides have let go of it.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        if (m_segment.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(display, &m_segment)) {
            XDestroyImage(m_image);
            m_image = nullptr;
            return;
        }
        XSync(display, False);
    }
    ~ScreenReader()
    {
        if (!m_image)
            return;
        XShmDetach(m_display, &m_segment);
        XDestroyImage(m_image);
        shmdt(m_segment.shmaddr);
    }
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    std::vector<uint32_t> read() const
    {
        std::vector<uint32_t> pixels(size_t(screenWidth) * screenHeight);
        XImage *image = m_image;
        if (image && !XShmGetImage(m_display, DefaultRootWindow(m_display), image, 0, 0, AllPlanes))
            image = nullptr;
        const bool shared = image != nullptr;
        if (!image)
            image = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, screenWidth, screenHeight, AllPlanes,
                              ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < screenHeight; ++y)
            std::memcpy(pixels.data() + size_t(y) * screenWidth, image->data + size_t(y) * image->bytes_per_line,
                        size_t(screenWidth) * 4);
        if (!shared)
            XDestroyImage(image);
        return pixels;
    }

private:
    Display *m_display;
    XShmSegmentInfo m_segment{};
    XImage *m_image = nullptr;
};

std::vector<uint32_t> readScreen(Display *display)
{
    static const ScreenReader reader(display);
    return reader.read();
}

// Writes one state where VELMORA_BENCH_STATES asks for it.
void keepState(const std::vector<uint32_t> &pixels, const QString &program, size_t files, int launch, int state,
               double seconds)
{
    const QString folder = qEnvironmentVariable("VELMORA_BENCH_STATES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QImage image(reinterpret_cast<const uchar *>(pixels.data()), screenWidth, screenHeight,
                       screenWidth * 4, QImage::Format_RGB32);
    image.save(QDir(folder).filePath(QStringLiteral("%1-%2-%3-%4-%5ms.png")
                                         .arg(program)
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

std::optional<StartUp> launch(const std::string &program, const std::vector<std::string> &files, int launchNumber)
{
    static const Home home;
    Display *display = virtualDisplay().display();
    const std::vector<uint32_t> empty = readScreen(display);
    std::vector<std::string> args{program};
    args.insert(args.end(), files.begin(), files.end());
    const Clock::time_point start = Clock::now();
    std::vector<std::string> environment{"DISPLAY=" + virtualDisplay().name(), "QT_QPA_PLATFORM=xcb",
                                         "XDG_CONFIG_HOME=" + home.config.toStdString(),
                                         "XDG_RUNTIME_DIR=" + home.runtime.toStdString()};
    if (!virtualDisplay().busAddress().empty())
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + virtualDisplay().busAddress());
    const pid_t pid = spawn(args, environment);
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
            keepState(screen, QFileInfo(QString::fromStdString(program)).fileName(), files.size(), launchNumber,
                      result.states,
                      std::chrono::duration<double>(read - start).count());
            state = std::move(screen);
            stateSince = read;
        } else if (mapped && read - stateSince >= settle) {
            break;
        }
        // A pause between readings leaves the server to the program.
        std::this_thread::sleep_for(readingPause);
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

std::vector<std::string> queuedFiles(int count)
{
    std::vector<std::string> files;
    const QDir folder(benchFolder().filePath(QStringLiteral("queue")));
    folder.mkpath(QStringLiteral("."));
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("clip-%1.mov").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("x");
        files.push_back(path.toStdString());
    }
    return files;
}

void measure(benchmark::State &state, const std::string &program, const std::vector<std::string> &files)
{
    if (!virtualDisplay().display()) {
        state.SkipWithError("Xvfb and openbox are needed");
        return;
    }
    double map = 0;
    double states = 0;
    int launches = 0;
    for (auto _ : state) {
        const std::optional<StartUp> run = launch(program, files, ++launches);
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

void BM_StartToFinalPicture(benchmark::State &state)
{
    measure(state, VELMORA_BINARY_DIR "/bin/velmora", queuedFiles(int(state.range(0))));
}

// Converseen, a light Qt converter, measured the same way where it is
// installed, with an empty queue: it takes no files from its command line.
void BM_ConverseenStartToFinalPicture(benchmark::State &state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("converseen"));
    if (program.isEmpty()) {
        state.SkipWithError("converseen is not installed");
        return;
    }
    measure(state, program.toStdString(), {});
}

} // namespace

int main(int argc, char **argv)
{
    // The program and its peer one after the other, so that the ratios come
    // from moments of about the same load.
    for (const int files : {0, 10000}) {
        benchmark::RegisterBenchmark("StartToFinalPicture", BM_StartToFinalPicture)
            ->Arg(files)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        if (files == 0)
            benchmark::RegisterBenchmark("ConverseenStartToFinalPicture", BM_ConverseenStartToFinalPicture)
                ->Arg(files)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

