// Renders every sheet in its typical states, light and dark, to PNG files,
// and the main window with files queued and each sheet over it, sized for the
// screen it runs on.
#include "support/ModelFixture.h"
#include "core/Errors.h"
#include "shell/SheetBuilders.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/MainWindow.h"
#include "views/window/SheetRouter.h"
#include "views/kit/Theme.h"
#include "shell/EnginePromptSheet.h"
#include "shell/InstallingSheet.h"
#include "shell/WelcomeSheet.h"
#include "views/sheets/CoverageReportSheet.h"
#include "views/sheets/EngineSetupSheet.h"
#include "views/sheets/LegalNoticesSheet.h"
#include "views/sheets/PreferencesSheet.h"

#include <QApplication>
#include <QSemaphore>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

struct EngineSet {
    const char *name;
    QList<ToolStatus> statuses;
    std::optional<QString> homebrew;
};

// Three engine scenarios share the fixture's ready statuses as their base. "ready" keeps every
// status and has a brew path. "missing" marks six tools missing and has no brew path. "broken"
// gives ffmpeg a loader error, marks soffice and msgconvert missing, and keeps a brew path. main
// picks out "broken" by comparing this exact name, so renaming it changes which sets get a
// main-window render.
QList<EngineSet> engineSets()
{
    // Computed once and used as the base for all three sets, so each scenario differs from "ready"
    // only by the tools it marks.
    const QList<ToolStatus> ready = ModelFixture::readyStatuses();
    return {
        {"ready", ready, QStringLiteral("/usr/local/bin/brew")},
        {"missing", ModelFixture::withMissing(ready, {"ffmpeg", "soffice", "pandoc", "magick", "unar", "msgconvert"}),
         std::nullopt},
        {"broken",
         ModelFixture::withMissing(ModelFixture::withBroken(ready, "ffmpeg",
                                                            "error while loading shared libraries: libavdevice.so.59"),
                                   {"soffice", "msgconvert"}),
         QStringLiteral("/usr/local/bin/brew")},
    };
}

using SheetMaker = std::function<QDialog *(ConverterViewModel *)>;

// The main window as it opens on this screen, with a few files queued and a
// search that lists conversions with long names, then each sheet over it.
void renderWindow(ConverterViewModel *model, const QString &folder, const QString &prefix, const QDir &files)
{
    // The sheets open below, each built by its own builder.
    model->setActiveSheet(std::nullopt);
    // The window lives on this function's stack and is destroyed on return, so each call starts
    // from a freshly built window.
    MainWindow window(model);
    // The builders go into the router's factory before any sheet is made active. The loop below
    // skips any sheet for which the router yields no dialog.
    SheetBuilders::install(window.router()->factory());
    window.show();
    // Not being exposed is only printed. Rendering carries on and still saves the PNG.
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("%s: window not shown\n", qPrintable(prefix));
    // Each name becomes a one-byte file in the temporary folder, so addFiles receives paths that
    // exist on disk. The result of open is not checked.
    QList<QUrl> urls;
    for (const char *name : {"holiday photo.jpg", "scan.jpeg", "report.docx"}) {
        QFile file(files.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    // Queue the three files, then search "jpeg", for the first window capture.
    model->addFiles(urls);
    model->setSearchText(QStringLiteral("jpeg"));
    // flushRefresh pushes model changes into the widgets. processEvents then runs the posted
    // layout and paint work before grab reads the pixels.
    window.flushRefresh();
    QCoreApplication::processEvents();
    // Logs the screen's available area and the window's frame size. The log then records the size
    // the window opened at on this machine.
    std::printf("%s: screen %d x %d, window %d x %d\n", qPrintable(prefix), window.screen()->availableGeometry().width(),
                window.screen()->availableGeometry().height(), window.frameGeometry().width(),
                window.frameGeometry().height());
    window.grab().save(QDir(folder).filePath(prefix + QStringLiteral("-window.png")));
    // The whole catalog searched, nothing queued.
    model->clearQueue();
    model->setSearchText(QStringLiteral("docx"));
    window.flushRefresh();
    QCoreApplication::processEvents();
    window.grab().save(QDir(folder).filePath(prefix + QStringLiteral("-window-docx.png")));
    // Search cleared and the same files queued again, so every sheet below is captured over a
    // window with files waiting.
    model->setSearchText(QString());
    model->addFiles(urls);

    // A fixed prompt: three tool ids, with 1 of 3 ready. Unlike the "prompt" maker in main, it
    // does not depend on the engine set.
    EnginePrompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.toolIDs = {QStringLiteral("ffmpeg"), QStringLiteral("pandoc"), QStringLiteral("soffice")};
    prompt.purpose = QStringLiteral("to convert these 3 files to GIF");
    prompt.readyCount = 1;
    prompt.totalCount = 3;
    // Seven sheets in capture order. Each name goes into the file name, e.g.
    // "ready-light-over-welcome.png".
    const QList<std::pair<const char *, ActiveSheet>> sheets = {
        {"welcome", ActiveSheet::welcome()},        {"engines", ActiveSheet::engineSetup()},
        {"coverage", ActiveSheet::coverage()},      {"settings", ActiveSheet::preferences()},
        {"legal", ActiveSheet::legal()},            {"prompt", ActiveSheet::enginePrompt(prompt)},
        {"installing", ActiveSheet::installing()},
    };
    // For each sheet: make it active, let the router open it, capture it, then clear the active
    // sheet. That way the next sheet starts with none open.
    for (const auto &[name, sheet] : sheets) {
        model->setActiveSheet(sheet);
        window.flushRefresh();
        SheetDialog *dialog = window.router()->currentDialog();
        // No dialog from the router means no file for this sheet.
        if (!dialog)
            continue;
        if (!QTest::qWaitForWindowExposed(dialog))
            std::printf("%s %s: sheet not shown\n", qPrintable(prefix), name);
        // Only ModelSheet dialogs have refreshNow. Any other dialog is captured as built.
        if (auto *modelSheet = qobject_cast<ModelSheet *>(dialog))
            modelSheet->refreshNow();
        QCoreApplication::processEvents();
        std::printf("%s %s: sheet %d,%d %d x %d\n", qPrintable(prefix), name, dialog->frameGeometry().x(),
                    dialog->frameGeometry().y(), dialog->frameGeometry().width(), dialog->frameGeometry().height());
        dialog->grab().save(QDir(folder).filePath(prefix + QStringLiteral("-over-%1.png").arg(QLatin1String(name))));
        // The sheet is closed through the model, not the dialog, so the router sees the change on
        // the next flush.
        model->setActiveSheet(std::nullopt);
        window.flushRefresh();
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget or theme call below.
    QApplication app(argc, argv);
    // Qt's test mode points QStandardPaths at test locations, so the gallery does not touch the
    // user's real paths.
    QStandardPaths::setTestModeEnabled(true);
    // Output goes to the first argument or the current directory. mkpath creates it, along with
    // any missing parents.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // Every fixture below gets an .ini path inside this directory. The directory and its files are
    // removed when main returns.
    QTemporaryDir settings;

    // Each maker returns a new dialog that the caller owns; the loop deletes it after capture. The
    // order here is only the capture order.
    const QList<std::pair<const char *, SheetMaker>> sheets = {
        {"engines", [](ConverterViewModel *m) { return new EngineSetupSheet(m); }},
        {"coverage", [](ConverterViewModel *m) { return new CoverageReportSheet(m); }},
        {"legal", [](ConverterViewModel *m) { return new LegalNoticesSheet(m->legalNoticeText()); }},
        {"settings", [](ConverterViewModel *m) { return new PreferencesSheet(m); }},
        {"welcome", [](ConverterViewModel *m) { return new WelcomeSheet(m); }},
        {"prompt",
         [](ConverterViewModel *m) {
             // The prompt lists non-system tools that have no resolved path or have a problem. For
             // "ready" nothing qualifies, so it falls back to ffmpeg alone.
             EnginePrompt prompt;
             prompt.id = QUuid::createUuid();
             for (const ToolStatus &status : m->toolStatuses())
                 if (!status.tool.isSystemTool && (!status.resolvedPath || status.problem))
                     prompt.toolIDs.append(status.tool.id);
             if (prompt.toolIDs.isEmpty())
                 prompt.toolIDs = {QStringLiteral("ffmpeg")};
             prompt.purpose = QStringLiteral("to convert these 3 files to GIF");
             prompt.readyCount = 1;
             prompt.totalCount = 3;
             return new EnginePromptSheet(m, prompt);
         }},
        {"installing", [](ConverterViewModel *m) { return new InstallingSheet(m); }},
    };

    // Two appearances × three engine sets × seven sheets gives 42 sheet PNGs. Sheets with a scroll
    // area also get an "-end" variant.
    for (Theme::Appearance appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        Theme::apply(app, appearance);
        const char *look = appearance == Theme::Appearance::light ? "light" : "dark";
        for (const EngineSet &set : engineSets()) {
            // A new fixture for each set, but every set reuses the same settings.ini path.
            ModelFixture fixture(settings.filePath(QStringLiteral("settings.ini")));
            fixture.world->statuses = set.statuses;
            fixture.world->homebrew = set.homebrew;
            auto model = fixture.scannedModel();
            // "broken" gets sheet captures only, with no window or over-window renders.
            if (std::strcmp(set.name, "broken") != 0) {
                // The queued files live only inside this block. The queue is cleared afterwards,
                // so the standalone sheets below see nothing queued.
                QTemporaryDir files;
                // Prefix example: "missing-dark", giving "missing-dark-window.png".
                renderWindow(model.get(), folder, QStringLiteral("%1-%2").arg(QLatin1String(set.name), QLatin1String(look)),
                             QDir(files.path()));
                model->clearQueue();
            }
            for (const auto &[name, make] : sheets) {
                QDialog *sheet = make(model.get());
                // Show, process, refresh, process again. The second pass runs the layout that
                // refreshNow triggers before the capture.
                sheet->show();
                QCoreApplication::processEvents();
                if (auto *dialog = qobject_cast<ModelSheet *>(sheet))
                    dialog->refreshNow();
                QCoreApplication::processEvents();
                // File name example: "coverage-broken-dark.png".
                const QString file =
                    QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(name, set.name, look));
                sheet->grab().save(file);
                // The end of a scrolling list too.
                for (auto *area : sheet->findChildren<QScrollArea *>()) {
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    QCoreApplication::processEvents();
                    // Example: "coverage-broken-dark.png" becomes "coverage-broken-dark-end.png".
                    sheet->grab().save(QString(file).replace(QStringLiteral(".png"), QStringLiteral("-end.png")));
                    break;
                }
                delete sheet;
            }
        }
    }
    // An install: running (background, with output), then its outcome.
    for (Theme::Appearance appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        Theme::apply(app, appearance);
        const char *look = appearance == Theme::Appearance::light ? "light" : "dark";
        // Exit code 0 is captured as "succeeded" and 1 as "failed".
        for (int exitCode : {0, 1}) {
            ModelFixture fixture(settings.filePath(QStringLiteral("install.ini")));
            // Two tools are marked missing, which matches the two permits released below.
            fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg", "pandoc"});
            fixture.world->installExitCode = exitCode;
            // The semaphore starts with no permits. Each onInstall call prints 40 lines, then
            // blocks on acquire until the main thread releases a permit. This keeps the install in
            // its running state for the "running" captures.
            QSemaphore release;
            // The fake output pads i to four digits, from 0001 to 0040.
            fixture.world->onInstall = [&release](const std::function<void(const QString &)> &print) {
                for (int i = 1; i <= 40; ++i)
                    print(QStringLiteral("==> Downloading https://ghcr.io/v2/homebrew/core/ffmpeg/blobs/sha256:%1")
                              .arg(i, 4, 10, QLatin1Char('0')));
                release.acquire();
            };
            auto model = fixture.scannedModel();
            model->installEngines(model->actionableToolStatuses());
            // Waits 300 ms so the fake output reaches the model, then builds, captures and deletes
            // both sheets. Example file: "engines-installing-running-light.png".
            const auto grabBoth = [&](const char *state) {
                QTest::qWait(300);
                for (const auto &[name, sheet] : {std::pair<const char *, ModelSheet *>{"installing", new InstallingSheet(model.get())},
                                                  {"engines-installing", new EngineSetupSheet(model.get())}}) {
                    sheet->show();
                    QCoreApplication::processEvents();
                    sheet->refreshNow();
                    QCoreApplication::processEvents();
                    sheet->grab().save(QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(name, state, look)));
                    delete sheet;
                }
            };
            grabBoth("running");
            // The spy is attached before the release, so an installFinished emitted straight away
            // is still counted.
            QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
            // The wait result is not checked. After a 20 s timeout the outcome capture still
            // happens, but it may show a running install.
            release.release(2);  // one install command per engine
            finished.wait(20000);
            grabBoth(exitCode == 0 ? "succeeded" : "failed");
        }
        // A Terminal install whose installer could not open: the reason shows.
        ModelFixture fixture(settings.filePath(QStringLiteral("unopened.ini")));
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"soffice"});
        fixture.world->homebrew.reset();
        fixture.world->alertAnswer = 0;
        // The fixture's dependencies are copied and one launcher is replaced before the model is
        // built. The scan is therefore awaited by hand here instead of through scannedModel.
        ModelDependencies deps = fixture.dependencies();
        deps.launchTerminal = [](const QStringList &, const QString &) -> TerminalLaunch {
            throw PlatformError(
                QStringLiteral("No terminal application was found. Install one (for example xterm) and try again."));
        };
        ConverterViewModel model(std::move(deps));
        // The spy comes before the check, so a scan that finishes between the two is not missed.
        // An already finished scan skips the wait.
        QSignalSpy scanned(&model, &ConverterViewModel::engineScanFinished);
        if (!model.hasScannedEngines())
            scanned.wait(20000);
        QSignalSpy finished(&model, &ConverterViewModel::installFinished);
        model.installEngines(model.actionableToolStatuses());
        finished.wait(20000);
        InstallingSheet sheet(&model);
        sheet.show();
        QCoreApplication::processEvents();
        sheet.refreshNow();
        QCoreApplication::processEvents();
        sheet.grab().save(QDir(folder).filePath(QStringLiteral("installing-unopened-%1.png").arg(look)));

        // A terminal that has ended and whose window has not opened yet.
        ModelFixture slow(settings.filePath(QStringLiteral("waiting.ini")));
        slow.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"soffice"});
        slow.world->alertAnswer = 0;
        ModelDependencies waitingDeps = slow.dependencies();
        waitingDeps.launchTerminal = [](const QStringList &, const QString &) {
            // The launch reports the terminal name, and its callable returns exit code 0 at once.
            // This is the case of a terminal that has ended before its window opened.
            return TerminalLaunch{QStringLiteral("gnome-terminal"), {}, [] { return std::optional<int>(0); }};
        };
        ConverterViewModel waiting(std::move(waitingDeps));
        QSignalSpy waitingScanned(&waiting, &ConverterViewModel::engineScanFinished);
        if (!waiting.hasScannedEngines())
            waitingScanned.wait(20000);
        waiting.installEngines(waiting.actionableToolStatuses());
        // Polls for the exact status text for up to 20 s. On timeout it only prints to stderr and
        // still captures the sheet.
        if (!QTest::qWaitFor(
                [&waiting] { return waiting.installStatusMessage() == QStringLiteral("Waiting for the terminal…"); },
                20000))
            std::fprintf(stderr, "sheet-gallery: the install never waited for its terminal\n");
        InstallingSheet waitingSheet(&waiting);
        waitingSheet.show();
        QCoreApplication::processEvents();
        waitingSheet.refreshNow();
        QCoreApplication::processEvents();
        waitingSheet.grab().save(QDir(folder).filePath(QStringLiteral("installing-waiting-%1.png").arg(look)));
        // Shuts the waiting model down before it is destroyed at the end of this iteration.
        waiting.shutdown();
    }
    // Always 0. Problems are only printed, never turned into a failing exit code.
    return 0;
}
