#include "shell/VelmoraShell.h"

#include "app/ConverterViewModel.h"
#include "shell/ApplicationMenus.h"
#include "shell/FileOpenDelegate.h"
#include "shell/ScreenshotMode.h"
#include "shell/SheetBuilders.h"
#include "shell/SingleInstance.h"
#include "views/services/DesktopInteraction.h"
#include "views/window/MainWindow.h"
#include "views/window/SheetRouter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <utility>

VelmoraShell::VelmoraShell(const LaunchRequest &request, std::optional<ModelDependencies> dependencies, QObject *parent)
    : QObject(parent), m_request(request), m_delegate(new FileOpenDelegate(this))
{
    // Files of the command line wait in the delegate until show().
    m_delegate->openFiles(request.files);

    auto window = std::make_shared<QPointer<QWidget>>();
    if (!dependencies) {
        dependencies = ModelDependencies::standard();
        dependencies->interaction = DesktopInteraction::make([window] { return window->data(); });
        if (request.screenshotFolder)
            dependencies->arguments = {QStringLiteral("--render-screenshots"), *request.screenshotFolder};
    }
    // The first scan waits for the window to settle (see eventFilter()).
    dependencies->scansAtStart = false;
    m_model = std::make_unique<ConverterViewModel>(std::move(*dependencies));
    m_window = std::make_unique<MainWindow>(m_model.get());
    *window = m_window.get();
    SheetBuilders::install(m_window->router()->factory());
    ApplicationMenus::install(m_window.get(), m_window->actions());
    m_window->installEventFilter(this);

    // The model shuts itself down when the application quits.
    connect(m_delegate, &FileOpenDelegate::activationRequested, this, &VelmoraShell::activate);
}

VelmoraShell::~VelmoraShell()
{
    // The window goes first: its panes and sheets read the model.
    m_window.reset();
    if (m_model)
        m_model->shutdown();
}

void VelmoraShell::acceptHandOvers(SingleInstance *instance)
{
    connect(instance, &SingleInstance::filesReceived, this, [this](const QList<QUrl> &files) {
        if (files.isEmpty())
            activate();
        else
            m_delegate->openFiles(files);
    });
}

void VelmoraShell::show()
{
    // The command line's files are queued and the window brought up to date
    // before it shows, so that its first picture already lists them.
    m_delegate->setModel(m_model.get());
    m_window->flushRefresh();
    m_window->show();
    if (!m_shown) {
        m_shown = true;
        if (m_request.screenshotFolder)
            m_model->refreshTools();
        else
            waitForFirstPicture();
    }
    if (m_request.screenshotFolder && !m_screenshots) {
        m_screenshots = new ScreenshotMode(m_model.get(), m_window.get(), *m_request.screenshotFolder, this);
        connect(m_screenshots, &ScreenshotMode::finished, this, &VelmoraShell::screenshotsFinished);
        m_screenshots->start();
    }
}

void VelmoraShell::activate()
{
    if (!m_window->isVisible())
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void VelmoraShell::terminate()
{
    m_terminating = true;
    m_model->shutdown();
    // exit() rather than quit(): quit() first closes the windows, which asks
    // about a running install; exit() also ends a question's own loop.
    QCoreApplication::exit(0);
}

void VelmoraShell::waitForFirstPicture()
{
    m_firstScanWaits = true;
    // A window that starts minimised or on another desktop paints nothing:
    // the scan then starts after a moment all the same.
    QTimer::singleShot(firstScanAtLatest, this, &VelmoraShell::startFirstScan);
}

void VelmoraShell::startFirstScan()
{
    if (!m_firstScanWaits)
        return;
    m_firstScanWaits = false;
    m_model->refreshTools();
}

bool VelmoraShell::eventFilter(QObject *watched, QEvent *event)
{
    // The checks start their processes once the window has settled: its first
    // picture drawn and, as the window manager activates it, redrawn as the
    // active window. Started earlier, a dozen engines starting at once delay
    // the activation and its picture by a tenth of a second.
    if (watched == m_window.get() && event->type() == QEvent::Paint && m_firstScanWaits) {
        if (m_window->isActiveWindow())
            QTimer::singleShot(0, this, &VelmoraShell::startFirstScan);
        else if (!std::exchange(m_painted, true))
            QTimer::singleShot(activationAtLatest, this, &VelmoraShell::startFirstScan);
    }
    // Closing the main window quits, whatever sheet or panel is open, unless
    // the user keeps it open for an install that would not survive the quit.
    if (watched == m_window.get() && event->type() == QEvent::Close && event->isAccepted() && !m_terminating
        && !m_model->mayQuit()) {
        event->ignore();
        return true;
    }
    if (watched == m_window.get() && event->type() == QEvent::Close && event->isAccepted())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
