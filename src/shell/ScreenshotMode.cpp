/*
 * Plays a scripted tour of the app. It queues samples from FOLDER/input, runs conversions, opens
 * sheets and saves pictures of the window and sheets into FOLDER, then emits finished. Each Step
 * receives the continuation to call when it is done. run takes the first step and passes it a
 * continuation that runs the rest, so timers and polls chain without blocking the event loop.
 * Pictures are grabbed on the GUI thread and saved on a one-thread pool, and the last step waits
 * for that pool before saying done.
 */
#include "shell/ScreenshotMode.h"

#include "app/ConverterViewModel.h"
#include "shell/ScreenshotCapture.h"
#include "views/kit/Theme.h"
#include "views/sheets/ModelSheet.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/MainWindow.h"
#include "views/window/SheetRouter.h"

#include <QApplication>
#include <QFileInfo>
#include <QLayout>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr auto pollInterval = 200ms;
constexpr auto windowPollInterval = 100ms;
// 100 attempts at 100 ms apart give the window about ten seconds to appear.
constexpr int windowAttempts = 100;
constexpr auto scanLimit = 60s;
constexpr auto runLimit = 300s;

// The settle times of the script, in order.
constexpr std::chrono::milliseconds settleTimes[] = {1000ms, 1000ms, 1500ms, 1000ms, 2000ms, 1000ms, 1500ms, 1000ms};

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

ScreenshotMode::ScreenshotMode(ConverterViewModel *model, MainWindow *window, const QString &folder, QObject *parent)
    : QObject(parent), m_model(model), m_window(window), m_folder(QDir(folder).absolutePath()),
      m_input(m_folder.filePath(QStringLiteral("input")))
{
    // With a single thread, saves and their output lines run in the order they were queued.
    m_writer.setMaxThreadCount(1);
}

void ScreenshotMode::writeInBackground(std::function<void()> work)
{
    m_writer.start(std::move(work));
}

std::chrono::milliseconds ScreenshotMode::fixedWaits()
{
    // The sum of the script's fixed pauses, 10000 ms with the current table. Polling time is not
    // counted.
    std::chrono::milliseconds total{0};
    for (auto wait : settleTimes)
        total += wait;
    return total;
}

QList<QUrl> ScreenshotMode::files(const QString &folder, const QSet<QString> &extensions)
{
    QList<QFileInfo> kept;
    // Hidden and system files are listed, but names starting with a dot are dropped below. The
    // suffix is lowercased before the lookup, so `extensions` must hold lowercase names. For
    // example, "A.MP4" matches "mp4".
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        if (!entry.fileName().startsWith(u'.') && extensions.contains(entry.suffix().toLower()))
            kept.append(entry);
    // Sorting by file name makes the queue order independent of directory order.
    std::sort(kept.begin(), kept.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    QList<QUrl> urls;
    for (const QFileInfo &entry : std::as_const(kept))
        urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    return urls;
}

void ScreenshotMode::select(ConverterViewModel *model, const QString &source, const QString &target)
{
    const QList<Conversion> &conversions = model->catalog().conversions;
    const auto matches = [&](const Conversion &c) { return c.source == source && c.target == target; };
    // Prefers a direct conversion between the two formats, then any conversion with that source
    // and target. When none matches, the selection is left unchanged.
    auto found = std::find_if(conversions.cbegin(), conversions.cend(), [&](const Conversion &c) {
        return matches(c) && c.kind == ConversionKind::direct;
    });
    if (found == conversions.cend())
        found = std::find_if(conversions.cbegin(), conversions.cend(), matches);
    if (found != conversions.cend())
        model->setSelectedConversionID(found->id);
}

void ScreenshotMode::sleep(std::chrono::milliseconds duration, std::function<void()> next)
{
    QTimer::singleShot(duration, this, std::move(next));
}

void ScreenshotMode::redrawAll()
{
    // Pending refreshes are applied synchronously and visible top-levels are repainted, so a grab
    // made next shows the model's current state.
    if (m_window)
        m_window->flushRefresh();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<ModelSheet *>(widget))
            sheet->refreshNow();
        if (widget->isVisible())
            widget->repaint();
    }
}

void ScreenshotMode::settle(std::chrono::milliseconds duration, std::function<void()> next)
{
    sleep(duration, [this, next = std::move(next)] {
        redrawAll();
        next();
    });
}

void ScreenshotMode::waitWhile(std::function<bool()> busy, std::chrono::milliseconds limit, std::function<void()> next)
{
    // Polls busy every 200 ms until it is false or the deadline passes, then calls next once. If
    // busy is already false, next runs right away, inside this call.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, busy = std::move(busy), deadline, next = std::move(next), poll] {
        if (busy() && std::chrono::steady_clock::now() < deadline) {
            sleep(pollInterval, *poll);
            return;
        }
        // Drop the self-reference, then go on with copies only: the lambda
        // running here is destroyed by the reset.
        const std::function<void()> proceed = next;
        const auto self = std::move(*poll);
        *poll = nullptr;
        proceed();
    };
    (*poll)();
}

void ScreenshotMode::waitForWindow(int attemptsLeft, std::function<void()> found)
{
    // Checks at once, then up to attemptsLeft − 1 more times. With 100 attempts, the last check
    // comes about 9.9 s in. "no window" follows 100 ms later, and the rest of the script never
    // runs.
    if (m_window && m_window->isVisible()) {
        found();
        return;
    }
    if (attemptsLeft <= 1) {
        QTimer::singleShot(windowPollInterval, this, [this] {
            say("screenshot: no window");
            emit finished();
        });
        return;
    }
    sleep(windowPollInterval, [this, attemptsLeft, found = std::move(found)] { waitForWindow(attemptsLeft - 1, found); });
}

QString ScreenshotMode::output(const char *name) const
{
    return m_folder.filePath(QLatin1String(name));
}

void ScreenshotMode::writeFrame(const char *name)
{
    // The grab happens here on the GUI thread; only the encoding and saving go to the writer.
    m_window->flushRefresh();
    writeInBackground([image = ScreenshotCapture::frame(m_window), path = output(name)] {
        ScreenshotCapture::write(image, path);
    });
}

void ScreenshotMode::writeSheet(const char *name)
{
    SheetDialog *sheet = m_window->router()->currentDialog();
    if (!sheet || !sheet->isVisible()) {
        // Even the "no sheet" line goes through the writer, so it appears in order among the
        // picture lines.
        writeInBackground([name] {
            std::printf("screenshot: no sheet for %s\n", name);
            std::fflush(stdout);
        });
        return;
    }
    // The sheet's content and layout are brought up to date before the grab, so the picture shows
    // them as they stand now.
    sheet->keepDesignedSize();
    if (auto *modelSheet = qobject_cast<ModelSheet *>(sheet))
        modelSheet->refreshNow();
    if (sheet->layout())
        sheet->layout()->activate();
    const QImage image =
        ScreenshotCapture::sheet(sheet, Theme::color(Theme::Role::windowBackground, sheet->palette()));
    writeInBackground([image, path = output(name)] { ScreenshotCapture::write(image, path); });
}

void ScreenshotMode::run(QList<Step> steps)
{
    if (steps.isEmpty())
        return;
    // A step that never calls its continuation ends the script there. An empty list returns
    // without emitting finished.
    Step step = steps.takeFirst();
    step([this, rest = std::move(steps)]() mutable { run(std::move(rest)); });
}

void ScreenshotMode::start()
{
    // A second call, or a missing model or window, does nothing, and finished is not emitted.
    if (m_started || !m_model || !m_window)
        return;
    m_started = true;
    // The window and its sheets draw as the active window, in front or not.
    QApplication::setPalette(Theme::alwaysActive(QApplication::palette()));
    ConverterViewModel *model = m_model;
    // True while a conversion runs, so the waits using it go on once the run ends or runLimit
    // passes.
    const auto conversionDone = [model] { return model->isConverting(); };
    // Shared by the step that replaces the engine path overrides and the later step that restores
    // them.
    auto remembered = std::make_shared<QHash<QString, QString>>();

    const auto wait = [this](std::function<bool()> busy, std::chrono::milliseconds limit) -> Step {
        return [this, busy, limit](std::function<void()> next) { waitWhile(busy, limit, std::move(next)); };
    };
    const auto settleFor = [this](std::chrono::milliseconds duration) -> Step {
        return [this, duration](std::function<void()> next) { settle(duration, std::move(next)); };
    };
    const auto act = [](std::function<void()> action) -> Step {
        return [action](std::function<void()> next) {
            action();
            next();
        };
    };

    QList<Step> steps{
        // The window, at 1280 by 800 points, in front.
        [this](std::function<void()> next) { waitForWindow(windowAttempts, std::move(next)); },
        act([this] {
            m_window->resize(1280, 800);
            m_window->raise();
            m_window->activateWindow();
            // The window holds the focus itself: no caret and no focus ring
            // in the search field of the pictures.
            m_window->setFocus(Qt::OtherFocusReason);
        }),
        wait([model] { return !model->hasScannedEngines() || model->isScanningEngines(); }, scanLimit),
        // Video batch to GIF. The category comes first: changing it picks a
        // default conversion, which would replace a selection made before.
        act([this, model] {
            model->addFiles(files(m_input, {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm")}));
            model->setSelectedCategory(ConversionCategory::video);
            model->pickDefaultConversion();
            select(model, QStringLiteral("mp4"), QStringLiteral("gif"));
            model->convert(true);
        }),
        wait(conversionDone, runLimit),
        settleFor(settleTimes[0]),
        act([this] { writeFrame("batch.png"); }),
        // Camera RAW batch to JPEG.
        act([this, model] {
            model->clearQueue();
            model->addFiles(files(m_input, {QStringLiteral("dng"), QStringLiteral("nef"), QStringLiteral("cr2"),
                                            QStringLiteral("arw"), QStringLiteral("raf")}));
            model->setSelectedCategory(ConversionCategory::image);
            model->pickDefaultConversion();
            // The first queued file decides the RAW source format; "dng" is used when the queue is
            // empty.
            const QString source = model->queue().isEmpty()
                                       ? QStringLiteral("dng")
                                       : QFileInfo(model->queue().first().url.toLocalFile()).suffix().toLower();
            select(model, source, QStringLiteral("jpg"));
            model->convert(true);
        }),
        wait(conversionDone, runLimit),
        settleFor(settleTimes[1]),
        act([this] { writeFrame("raw.png"); }),
        // Engine setup.
        act([model] { model->setActiveSheet(ActiveSheet::engineSetup()); }),
        settleFor(settleTimes[2]),
        act([this] { writeSheet("engines.png"); }),
        act([model] { model->setActiveSheet(std::nullopt); }),
        settleFor(settleTimes[3]),
        // A machine without engines: every installable engine's path points
        // nowhere, in memory only, and a scan reports them missing.
        [model, remembered](std::function<void()> next) {
            AppSettings settings = model->settings();
            *remembered = settings.enginePathOverrides;
            settings.enginePathOverrides.clear();
            for (const EngineTool &tool : EngineTool::definitions())
                if (!tool.isSystemTool)
                    settings.enginePathOverrides.insert(tool.id, QStringLiteral("/nonexistent/") + tool.id);
            model->setSettings(settings);
            // next runs only if the model still exists when the tool refresh calls back; otherwise
            // the script stops here.
            QPointer<ConverterViewModel> guard(model);
            model->refreshTools([guard, next] {
                if (guard)
                    next();
            });
        },
        act([model] {
            model->clearQueue();
            model->setSelectedCategory(ConversionCategory::all);
            model->pickDefaultConversion();
            model->setActiveSheet(ActiveSheet::welcome());
        }),
        settleFor(settleTimes[4]),
        act([this] { writeSheet("welcome.png"); }),
        act([model] { model->setActiveSheet(std::nullopt); }),
        settleFor(settleTimes[5]),
        // Convert with the engine missing opens the engine prompt.
        act([this, model] {
            model->addFiles(files(m_input, {QStringLiteral("mp4"), QStringLiteral("mov")}));
            select(model, QStringLiteral("mp4"), QStringLiteral("gif"));
            model->convert(false);
        }),
        settleFor(settleTimes[6]),
        act([this] { writeSheet("prompt.png"); }),
        act([model] { model->setActiveSheet(std::nullopt); }),
        settleFor(settleTimes[7]),
        act([this] { writeFrame("fresh-mac.png"); }),
        act([model, remembered] {
            AppSettings settings = model->settings();
            settings.enginePathOverrides = *remembered;
            model->setSettings(settings);
        }),
        act([this] {
            // Waits for every queued save, so "done" prints after the last picture line.
            m_writer.waitForDone();
            say("screenshot: done");
            emit finished();
        }),
    };
    run(std::move(steps));
}
