#pragma once

// A real ConverterViewModel for widget tests: a small catalog made here,
// engine statuses chosen by the test, no processes, and a stand-in for the
// conversion core whose files finish, fail or wait as their names say.
#include "app/ConverterViewModel.h"
#include "core/ConversionFailure.h"
#include "core/EngineTool.h"
#include "core/Errors.h"
#include "core/ResultWarning.h"
#include "core/catalog/ConversionCatalog.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace ViewTest {

inline Conversion conversion(const QStringList &route, const QString &category,
                             ConversionKind kind = ConversionKind::direct)
{
    Conversion c;
    c.source = route.first();
    c.target = route.last();
    c.id = c.source + QStringLiteral("-to-") + c.target + (route.size() > 2 ? QStringLiteral("-via") : QString());
    c.route = route;
    c.kind = route.size() > 2 ? ConversionKind::multiStage : kind;
    c.category = category;
    c.steps = route.size() - 1;
    return c;
}

// Conversions whose routes need: ffmpeg (mp4, wav), sips, a system tool
// (heic, png), pandoc (md), two tools (mov via mp4), nothing external (eml),
// and a hop nothing performs (png to xyz).
inline ConversionCatalog smallCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {
        conversion({"mp4", "gif"}, "video"),
        conversion({"heic", "png"}, "image"),
        conversion({"heic", "jpg"}, "image"),
        conversion({"md", "docx"}, "document"),
        conversion({"mov", "mp4", "gif"}, "video"),
        conversion({"png", "xyz"}, "image"),
        conversion({"wav", "mp3"}, "audio"),
        conversion({"m4a", "wav"}, "audio"),
        conversion({"eml", "pdf"}, "email"),
        conversion({"cbz", "pdf"}, "comic"),
        conversion({"png", "png"}, "image", ConversionKind::same),
    };
    return catalog;
}

// One status per known tool: found at /usr/bin unless missing, broken when
// listed so. Every tool works unless named.
inline QList<ToolStatus> statuses(const QSet<QString> &missing = {}, const QSet<QString> &broken = {})
{
    QList<ToolStatus> list;
    for (const EngineTool &tool : EngineTool::definitions()) {
        ToolStatus status{tool, std::nullopt, std::nullopt};
        if (!missing.contains(tool.id))
            status.resolvedPath = QStringLiteral("/usr/bin/") + tool.id;
        if (broken.contains(tool.id))
            status.problem = QStringLiteral("it stops at start");
        list.append(status);
    }
    return list;
}

// Lets a test hold a conversion in the driver until it says so.
struct Gate {
    std::mutex mutex;
    std::condition_variable_any condition;
    bool open = false;

    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        condition.notify_all();
    }
    // False when stopped before the gate opened.
    bool wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        return condition.wait(lock, stop, [this] { return open; });
    }
};

// A failure whose reason is two lines of an engine's output.
inline QString twoLineReason()
{
    return QStringLiteral("IDAT: CRC error `chunks.png'\nno images defined `chunks-converted.webp'");
}
inline QString threeLineReason()
{
    return QStringLiteral("[png @ 0x5581] inflate returned error -3\nError while decoding stream #0:0: Invalid data "
                          "found when processing input\nConversion failed!");
}
// The warning of a result that holds only a part of its source.
inline QString firstPageWarning() { return QStringLiteral("Only the first of 3 pages was converted."); }

// The outcome of the stand-in converter by file name: "fail2…" and "fail3…"
// fail with a reason of two and of three lines, other "fail…" with a
// message of one, "hold…" reports half way and waits for the gate (Stop
// cancels it); a name with "damaged" succeeds with a warning that its source
// looks damaged, with "pages" with a warning that only its first page was
// converted (both for both); anything else reports half way and succeeds
// next to the source.
inline std::function<QString(const ConversionRequest &, LogCallback, ProgressCallback, std::stop_token)>
fakeConvert(std::shared_ptr<Gate> gate)
{
    return [gate](const ConversionRequest &request, LogCallback log, ProgressCallback progress, std::stop_token stop) {
        const QFileInfo input(request.input);
        log(QStringLiteral("Route: ") + request.conversion.routeLabel());
        progress(0.5);
        if (input.baseName().startsWith(QStringLiteral("fail2")))
            throw ConversionFailure::commandFailed(QStringLiteral("ImageMagick"), twoLineReason());
        if (input.baseName().startsWith(QStringLiteral("fail3")))
            throw ConversionFailure::commandFailed(QStringLiteral("FFmpeg"), threeLineReason());
        if (input.baseName().startsWith(QStringLiteral("fail")))
            throw ConversionFailure::commandFailed(QStringLiteral("ffmpeg"), QStringLiteral("Invalid data found"));
        if (input.baseName().startsWith(QStringLiteral("hold")) && !gate->wait(stop))
            throw ConversionFailure::cancelled();
        if (input.baseName().contains(QStringLiteral("damaged")))
            log(ResultWarning::logLine(ResultWarning::damagedSource(QStringLiteral("Premature end of JPEG file"))));
        if (input.baseName().contains(QStringLiteral("pages")))
            log(ResultWarning::logLine(firstPageWarning()));
        return input.absolutePath() + QLatin1Char('/') + input.completeBaseName() + QStringLiteral("-converted.") +
               request.conversion.target;
    };
}

// The model with its seams; statuses are what the next scan finds.
struct Harness {
    QTemporaryDir folder;
    std::shared_ptr<QList<ToolStatus>> scanResult = std::make_shared<QList<ToolStatus>>(statuses());
    // Why engines would run unconfined, as the next scan finds it.
    std::shared_ptr<std::optional<QString>> sandboxProblem = std::make_shared<std::optional<QString>>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<QList<QList<QUrl>>> revealed = std::make_shared<QList<QList<QUrl>>>();
    // Whether a file manager shows what is revealed.
    std::shared_ptr<bool> revealShows = std::make_shared<bool>(true);
    // The alerts the model ran, each dismissed.
    std::shared_ptr<QList<AlertRequest>> alerts = std::make_shared<QList<AlertRequest>>();
    std::shared_ptr<QList<QUrl>> nextPanel = std::make_shared<QList<QUrl>>();
    std::unique_ptr<ConverterViewModel> model;

    ModelDependencies dependencies(const ConversionCatalog &catalog)
    {
        ModelDependencies deps = ModelDependencies::standard();
        deps.settingsStore = AppSettingsStore(folder.filePath(QStringLiteral("settings.ini")));
        auto result = scanResult;
        deps.checkTools = [result](const ToolPaths &, std::stop_token) { return *result; };
        deps.locateTools = {}; // nothing is located before the first scan
        deps.checkSandbox = [problem = sandboxProblem] { return *problem; };
        deps.detectPackageManager = [](std::stop_token) { return std::optional<QString>(); };
        deps.convert = fakeConvert(gate);
        deps.loadCatalog = [catalog] { return catalog; };
        deps.loadLegalNotices = [] { return QStringLiteral("Notices"); };
        deps.removeStaleTemporaryItems = [] {};
        deps.runCommand = [](const QString &, const QStringList &, std::optional<double>, ModelDependencies::LineCallback,
                             ModelDependencies::LineCallback, std::stop_token) {
            return CommandResult{127, QString(), QStringLiteral("not run in tests"), false};
        };
        deps.terminateAllProcessGroups = [] {};
        deps.launchTerminal = [](const QStringList &, const QString &) { return TerminalLaunch{"terminal", {}, {}}; };
        deps.hasMailHandler = [] { return false; };
        deps.temporaryDirectory = folder.path();
        deps.arguments = {QStringLiteral("velmora")};
        deps.interaction = UserInteraction::headless();
        auto panel = nextPanel;
        deps.interaction.runOpenPanel = [panel](const OpenPanelRequest &) { return *panel; };
        auto ran = alerts;
        deps.interaction.runAlert = [ran](const AlertRequest &alert) {
            ran->append(alert);
            return -1;
        };
        auto shown = revealed;
        auto shows = revealShows;
        deps.interaction.revealInFileManager = [shown, shows](const QList<QUrl> &files) {
            shown->append(files);
            return *shows;
        };
        // "welcomeShown", so the first scan opens no sheet.
        deps.settingsStore.setWelcomeShown(true);
        return deps;
    }

    // Builds the model and waits for its first engine scan.
    ConverterViewModel &start(const ConversionCatalog &catalog = smallCatalog())
    {
        model = std::make_unique<ConverterViewModel>(dependencies(catalog));
        if (!model->hasScannedEngines()) {
            QSignalSpy scanned(model.get(), &ConverterViewModel::engineScanFinished);
            scanned.wait(10000);
        }
        return *model;
    }

    // Rescans with other statuses and waits for the result.
    void rescan(const QList<ToolStatus> &found)
    {
        *scanResult = found;
        QSignalSpy scanned(model.get(), &ConverterViewModel::engineScanFinished);
        model->refreshTools();
        scanned.wait(10000);
    }

    // Makes an empty file in the test folder.
    QUrl file(const QString &name)
    {
        const QString path = folder.filePath(name);
        writeFile(path, QByteArray("x"));
        return QUrl::fromLocalFile(path);
    }

    ~Harness()
    {
        gate->release();
        if (model)
            model->shutdown();
    }
};

} // namespace ViewTest
