// The application model's main-thread costs (goals: 10,000 files queued from
// a folder tree in under 1 s and 150 MB resident; one keystroke of search over
// the real catalog, list and summaries, under 5 ms; model start without the
// engine scan under 30 ms).
#include "app/ConverterViewModel.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

// Resident and peak resident memory of this process, in MB.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Real catalog and core; engines as on a machine with some of them missing;
// no desktop; the scan is never started (the event loop does not run).
ModelDependencies benchDependencies()
{
    ModelDependencies deps = ModelDependencies::standard();
    deps.settingsStore = AppSettingsStore(benchFolder().filePath(QStringLiteral("settings.ini")));
    deps.interaction = UserInteraction();
    deps.removeStaleTemporaryItems = {};
    deps.terminateAllProcessGroups = {};
    deps.arguments = {QStringLiteral("velmora")};
    return deps;
}

QList<ToolStatus> someEnginesMissing()
{
    QList<ToolStatus> statuses;
    for (const EngineTool &tool : EngineTool::definitions()) {
        ToolStatus status{tool, QStringLiteral("/usr/bin/") + tool.id, std::nullopt};
        if (tool.id == QLatin1String("soffice") || tool.id == QLatin1String("msgconvert"))
            status.resolvedPath.reset();
        statuses << status;
    }
    return statuses;
}

// Ten folders of 1,000 files each (a folder contributes at most 1,000 per add).
const QList<QUrl> &folderTree()
{
    static const QList<QUrl> folders = [] {
        QList<QUrl> list;
        const QDir root(benchFolder().path());
        for (int f = 0; f < 10; ++f) {
            const QString folder = root.filePath(QStringLiteral("tree/album-%1").arg(f));
            QDir().mkpath(folder + QStringLiteral("/nested"));
            for (int i = 0; i < 1000; ++i) {
                const QString name = (i % 4 == 0 ? folder + QStringLiteral("/nested") : folder)
                    + QStringLiteral("/photo-%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
                QFile file(name);
                if (file.open(QIODevice::WriteOnly))
                    file.write("x");
            }
            list << QUrl::fromLocalFile(folder);
        }
        return list;
    }();
    return folders;
}

void BM_QueueTenThousandFiles(benchmark::State &state)
{
    const QList<QUrl> &folders = folderTree();
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<ConverterViewModel>(benchDependencies());
        state.ResumeTiming();
        for (const QUrl &folder : folders)
            model->addFiles({folder});
        benchmark::DoNotOptimize(model->queue().size());
        state.PauseTiming();
        if (model->queue().size() != 10000)
            state.SkipWithError("not every file was queued");
        rss = std::max(rss, statusMegabytes("VmRSS:"));
        model.reset();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = rss;
    state.counters["peak_resident_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_QueueTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing "mp4 to gif" and deleting it again, one keystroke per iteration:
// the default pick, the visible list, its summary and the caption.
void BM_SearchKeystroke(benchmark::State &state)
{
    ModelDependencies deps = benchDependencies();
    deps.checkTools = [](const ToolPaths &, std::stop_token) { return someEnginesMissing(); };
    deps.detectPackageManager = [](std::stop_token) { return std::optional<QString>(); };
    auto model = std::make_unique<ConverterViewModel>(deps);
    model->setActiveSheet(ActiveSheet::coverage());
    // Let the first scan finish.
    while (model->toolStatuses().isEmpty() || model->isScanningEngines())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString text = QStringLiteral("mp4 to gif");
    QStringList keystrokes;
    for (qsizetype i = 1; i <= text.size(); ++i)
        keystrokes << text.left(i);
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        keystrokes << text.left(i);
    // Warm the readiness tables, as the sidebar and browser do after a scan.
    benchmark::DoNotOptimize(model->catalogSummary());
    qsizetype next = 0;
    for (auto _ : state) {
        model->setSearchText(keystrokes[next]);
        benchmark::DoNotOptimize(model->visibleConversions().size());
        benchmark::DoNotOptimize(model->visibleReadinessSummary());
        benchmark::DoNotOptimize(model->scopedSummary());
        next = (next + 1) % keystrokes.size();
    }
    state.counters["conversions"] = double(model->catalog().conversions.size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// Settings, catalog, legal notices and (with the argument 1) the first
// readiness answers the window asks for: the sidebar's catalog summary, the
// browser's list and its summary. The engine scan is not included.
void BM_ModelStart(benchmark::State &state)
{
    const bool firstReadiness = state.range(0) != 0;
    for (auto _ : state) {
        auto model = std::make_unique<ConverterViewModel>(benchDependencies());
        if (firstReadiness) {
            benchmark::DoNotOptimize(model->catalogSummary());
            benchmark::DoNotOptimize(model->visibleConversions().size());
            benchmark::DoNotOptimize(model->visibleReadinessSummary());
        }
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
