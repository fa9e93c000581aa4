#pragma once

#include "app/ModelDependencies.h"
#include "shell/LaunchRequest.h"

#include <QObject>
#include <memory>
#include <optional>

class ConverterViewModel;
class FileOpenDelegate;
class MainWindow;
class ScreenshotMode;
class SingleInstance;

// The running application: the one model for the life of the process, the
// main window with its menus and sheets, the delegate that queues files the
// desktop hands over, and the screenshot mode when the command line asks
// for it. Closing the window quits; quitting stops the run and every child
// process group.
class VelmoraShell final : public QObject {
    Q_OBJECT
public:
    // Without dependencies the model gets the real services and the window's
    // desktop (dialogs, clipboard, links, file manager).
    explicit VelmoraShell(const LaunchRequest &request, std::optional<ModelDependencies> dependencies = std::nullopt,
                          QObject *parent = nullptr);
    ~VelmoraShell() override;

    ConverterViewModel *model() const { return m_model.get(); }
    MainWindow *window() const { return m_window.get(); }
    FileOpenDelegate *delegate() const { return m_delegate; }

    // Later launches hand their files to this one.
    void acceptHandOvers(SingleInstance *instance);
    // Hands the model to the delegate (which queues the files of the command
    // line), shows the window and starts the screenshot mode if asked.
    // The first engine scan starts once the window has painted its first
    // picture (at once in the screenshot mode).
    void show();
    // Brings the window to the front.
    void activate();
    // A termination signal (the session ends, a kill): the application ends
    // without asking, also with the quit question open. A run or background
    // install stops as Stop stops it, every child process group ends, and
    // every event loop returns 0.
    void terminate();

signals:
    // The screenshot mode has written its pictures (or found no window).
    void screenshotsFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LaunchRequest m_request;
    FileOpenDelegate *m_delegate;
    std::unique_ptr<ConverterViewModel> m_model;
    std::unique_ptr<MainWindow> m_window;
    ScreenshotMode *m_screenshots = nullptr;
    void waitForFirstPicture();
    void startFirstScan();

    static constexpr int firstScanAtLatest = 3000; // ms after show()
    // A window the window manager does not activate scans this long after its first picture.
    static constexpr int activationAtLatest = 500; // ms
    bool m_shown = false;
    bool m_firstScanWaits = false;
    bool m_painted = false;
    bool m_terminating = false;
};
