// The main window's speed with the real catalog: process start to the first
// paint (goal 300 ms), one search keystroke's refresh and repaint (goal
// 16 ms), and with 10,000 queued files a scroll step and a refresh with
// repaint (goal 16 ms each) and the memory it takes (goal 200 MB).
#include "support/BenchSupport.h"

#include "app/ConverterViewModel.h"
#include "core/catalog/CatalogStore.h"
#include "views/inspector/ConversionInspector.h"
#include "views/inspector/FileQueueSection.h"
#include "views/inspector/QueueListView.h"
#include "views/kit/Theme.h"
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// A model with the real catalog, every tool found at once and no desktop.
std::unique_ptr<ConverterViewModel> makeModel()
{
    // Starts from the standard dependencies and replaces the settings, the tool check and the
    // package manager lookup, so every run begins the same way without looking at the machine.
    ModelDependencies deps = ModelDependencies::standard();
    // Settings are kept in the scratch folder, so they are removed when the program ends.
    deps.settingsStore = AppSettingsStore(benchFolder().filePath(QStringLiteral("settings.ini")));
    // Reports every catalog tool as found at /usr/bin/ plus its id, without searching the disk.
    deps.checkTools = [](const ToolPaths &, std::stop_token) {
        QList<ToolStatus> statuses;
        for (const EngineTool &tool : EngineTool::definitions())
            statuses.append(ToolStatus{tool, QStringLiteral("/usr/bin/") + tool.id, std::nullopt});
        return statuses;
    };
    deps.detectPackageManager = [](std::stop_token) { return std::optional<QString>(); };
    // Set before the store is moved into the model below.
    deps.settingsStore.setWelcomeShown(true);
    Theme::apply(*qApp, Theme::Appearance::light);
    auto model = std::make_unique<ConverterViewModel>(std::move(deps));
    // When the model has no tool statuses yet, waits up to 10 seconds for engineScanFinished, so
    // that the timed code does not run while the scan is still pending.
    if (model->toolStatuses().isEmpty()) {
        QEventLoop loop;
        QObject::connect(model.get(), &ConverterViewModel::engineScanFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return model;
}

// This process's resident size in KiB, taken from the VmRSS line of /proc/self/status. For
// example, "VmRSS:   123456 kB" gives 123456. Gives 0 when the file cannot be read or has no such
// line.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void BM_ProcessStartToFirstPaint(benchmark::State &state)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_firstpaint_app");
    for (auto _ : state) {
        // Each iteration starts a fresh child process that paints offscreen, and times it from
        // just before start until its first output line.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        // The empty body is intended: it waits until a whole line is buffered, or until 10 seconds
        // pass with no output.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        // Read before the line is checked, so the comparison is not counted in the time.
        const double seconds = timer.nsecsElapsed() / 1e9;
        // If no line arrives, or the line differs, the benchmark stops with an error instead of
        // recording a time.
        if (process.readLine().trimmed() != "painted") {
            state.SkipWithError("the window did not paint");
            break;
        }
        state.SetIterationTime(seconds);
        // Waits for the child to quit before the next start.
        process.waitForFinished(30000);
    }
}
// Manual time reports only the span up to the line, not the wait for the child to exit.
BENCHMARK(BM_ProcessStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchKeystroke(benchmark::State &state)
{
    auto model = makeModel();
    MainWindow window(model.get());
    window.show();
    QCoreApplication::processEvents();
    // Typing "mp4 gif" and deleting it again, one character at a time.
    const QString word = QStringLiteral("mp4 gif");
    // Holds "m", "mp" up to "mp4 gif", then "mp4 gi" down to "": 14 texts, cycled with next % 14.
    QStringList texts;
    for (qsizetype i = 1; i <= word.size(); ++i)
        texts.append(word.left(i));
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        texts.append(word.left(i));
    qsizetype next = 0;
    for (auto _ : state) {
        model->setSearchText(texts.at(next++ % texts.size()));
        // Runs the pending refresh now, so each iteration includes it as well as the synchronous
        // repaint.
        window.flushRefresh();
        window.repaint();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

struct QueuedWindow {
    // Built before the constructor body runs, so the model exists when the files are added.
    std::unique_ptr<ConverterViewModel> model = makeModel();
    std::unique_ptr<MainWindow> window;

    QueuedWindow()
    {
        const QDir folder(benchFolder().filePath(QStringLiteral("queue")));
        folder.mkpath(QStringLiteral("."));
        QList<QUrl> files;
        for (int i = 0; i < 10000; ++i) {
            // Names run from clip-00000.mov to clip-09999.mov, padded to five digits.
            const QString path = folder.filePath(QStringLiteral("clip-%1.mov").arg(i, 5, 10, QLatin1Char('0')));
            QFile file(path);
            // Each file is written once with one byte; later fixtures in the same run reuse it.
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.write("x");
            files.append(QUrl::fromLocalFile(path));
        }
        // The model takes at most 1,000 files of one folder per call, so
        // they are handed over as plain files.
        model->addFiles(files);
        // The window is made after the files are added, so it shows the full queue from the start.
        window = std::make_unique<MainWindow>(model.get());
        window->show();
        QCoreApplication::processEvents();
    }

    QueueListView *list() const { return window->inspector()->fileQueue()->list(); }
};

void BM_QueueScroll10k(benchmark::State &state)
{
    QueuedWindow queued;
    QScrollBar *bar = queued.list()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Moves 50 units per step and wraps at the maximum. With a maximum of 1000 the values are
        // 0, 50, … 950, 0. qMax keeps the divisor at least 1 when the list cannot scroll.
        bar->setValue((step++ * 50) % qMax(1, bar->maximum()));
        queued.window->repaint();
    }
    state.counters["rows"] = queued.list()->model()->rowCount();
    state.counters["rss_MB"] = residentKilobytes() / 1024.0;
}
BENCHMARK(BM_QueueScroll10k)->Unit(benchmark::kMillisecond);

void BM_QueueRefresh10k(benchmark::State &state)
{
    QueuedWindow queued;
    for (auto _ : state) {
        // Any model change refreshes every pane, the 10,000-row queue included.
        queued.model->setOutputDirectory(std::nullopt);
        queued.window->flushRefresh();
        queued.window->repaint();
    }
    state.counters["rss_MB"] = residentKilobytes() / 1024.0;
}
BENCHMARK(BM_QueueRefresh10k)->Unit(benchmark::kMillisecond);

// The same work as the refresh benchmark without the repaint, so the difference between them is
// the cost of painting.
void BM_QueueRefreshOnly10k(benchmark::State &state)
{
    QueuedWindow queued;
    for (auto _ : state) {
        queued.model->setOutputDirectory(std::nullopt);
        queued.window->flushRefresh();
    }
}
BENCHMARK(BM_QueueRefreshOnly10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Forces offscreen even when a display is present, whereas runBenchmarks only chooses it when
    // there is none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QApplication>(argc, argv);
}
