/*
 * Assembles the main window and keeps its panes in step with the model. Model changes go through
 * the RefreshScheduler, so a burst of changes gives one refresh(). refresh() updates the sidebar,
 * browser, inspector, action states and sheet router in that order, then emits refreshed. Drops on
 * the window or on the queue's drop zone go to the model. Hover changes show the overlay and
 * highlight the zone. On the first show the window is sized for its screen, and every resize picks
 * normal or compact pane widths.
 */
#include "views/window/MainWindow.h"

#include "app/ConverterViewModel.h"
#include "views/browser/ConversionBrowser.h"
#include "views/browser/SearchControlBar.h"
#include "views/inspector/ConversionInspector.h"
#include "views/inspector/EmptyDropZone.h"
#include "views/inspector/FileQueueSection.h"
#include "views/kit/Divider.h"
#include "views/kit/IconCache.h"
#include "views/sidebar/CategorySidebar.h"
#include "views/window/AppActions.h"
#include "views/window/DropOverlay.h"
#include "views/window/FileDropTarget.h"
#include "views/window/RefreshScheduler.h"
#include "views/window/SheetRouter.h"
#include "views/window/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>

// Members are initialised in header order, so m_actions exists before it is passed to the router.
// The drop handler captures only the model pointer. m_overlay stays null until after the central
// widget is set.
MainWindow::MainWindow(ConverterViewModel *model, QWidget *parent)
    : QMainWindow(parent),
      m_model(model),
      m_actions(new AppActions(model, this)),
      m_scheduler(new RefreshScheduler(this)),
      m_sidebar(new CategorySidebar(model)),
      m_browser(new ConversionBrowser(model)),
      m_inspector(new ConversionInspector(model)),
      m_overlay(nullptr),
      m_drop(new FileDropTarget([model](const QList<QUrl> &urls) { return model->acceptDroppedUrls(urls); }, this)),
      m_router(new SheetRouter(model, this, m_actions, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Velmora"));
    // The application's icon, unless the application gives its windows one.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(IconCache::applicationIcon());
    // Adding the actions to the window makes their window-wide shortcuts work here even when no
    // menu holds them.
    addActions(m_actions->all());

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("windowContent"));
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    layout->addWidget(new Divider(Qt::Vertical));
    layout->addWidget(m_browser, 1);
    layout->addWidget(new Divider(Qt::Vertical));
    layout->addWidget(m_inspector);
    // On a screen too small for the panes, what does not fit scrolls.
    m_frame = new QScrollArea;
    m_frame->setObjectName(QStringLiteral("windowFrame"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFocusPolicy(Qt::NoFocus);
    m_frame->setWidgetResizable(true);
    m_frame->setWidget(content);
    // This minimum is replaced by fitToScreen() once the screen is known.
    m_frame->setMinimumSize(WindowFit::designedMinimum);
    setCentralWidget(m_frame);
    resize(WindowFit::designedSize);

    // Over the whole window, menu bar included.
    m_overlay = new DropOverlay(this);

    // The whole window takes file drops, and so does the empty queue's zone.
    m_drop->watch(this);
    // The zone is watched on its own so that a drag over it in particular can be told apart from a
    // drag over the window.
    m_drop->watch(m_inspector->fileQueue()->dropZone());
    connect(m_drop, &FileDropTarget::hoverChanged, this, &MainWindow::updateDropHover);

    connect(m_model, &ConverterViewModel::changed, m_scheduler, &RefreshScheduler::schedule);
    connect(m_scheduler, &RefreshScheduler::refresh, this, &MainWindow::refresh);

    // The first refresh runs directly, not through the scheduler, so the panes hold model state
    // before the window appears.
    refresh();
    // Typing goes to the search first.
    m_browser->searchBar()->searchField()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::flushRefresh() { m_scheduler->flush(); }

void MainWindow::refresh()
{
    m_sidebar->refresh();
    m_browser->refresh();
    m_inspector->refresh();
    m_actions->updateActions();
    m_router->sync();
    emit refreshed();
}

void MainWindow::updateDropHover()
{
    const bool hovered = m_drop->isHovered();
    // The zone is highlighted only while a drag is over the zone itself.
    m_inspector->fileQueue()->dropZone()->setDropTargeted(m_drop->isHovering(m_inspector->fileQueue()->dropZone()));
    if (hovered) {
        // The overlay is resized and raised before it is shown, so it covers everything.
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
    m_overlay->setVisible(hovered);
}

void MainWindow::fitToScreen()
{
    QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // The frame margins are the gaps between the window's frame and client rectangles. Before the
    // window has been shown these can all be zero, and then a fallback frame is used.
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    if (frame.isNull())
        frame = WindowFit::assumedFrame;
    // The menu bar's height is added back, because the sizes computed below are for the content
    // only.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QRect available = screen->availableGeometry();
    const WindowFit::Sizes sizes = WindowFit::forRoom(WindowFit::room(available, frame, menuHeight));
    m_frame->setMinimumSize(sizes.minimumContent);
    // The window's own minimum follows at once, or it would hold the resize.
    layout()->activate();
    resize(sizes.content + QSize(0, menuHeight));
    // Keep the whole frame on the screen.
    const QRect placed(pos(), size().grownBy(frame));
    // Only the top-left is moved; the size already came from the available room.
    if (!available.contains(placed))
        move(available.topLeft());
}

void MainWindow::fitPanes()
{
    // The sidebar and the inspector narrow when the window is narrower than
    // the designed minimum.
    const bool compact = m_frame->width() < WindowFit::designedMinimum.width();
    const int sidebar = compact ? WindowFit::compactSidebarWidth : WindowFit::sidebarWidth;
    const int inspector = compact ? WindowFit::compactInspectorWidth : WindowFit::inspectorWidth;
    // The widths are compared first, so setFixedWidth runs only when something changes and not on
    // every resize.
    if (m_sidebar->width() != sidebar || m_sidebar->minimumWidth() != sidebar)
        m_sidebar->setFixedWidth(sidebar);
    if (m_inspector->width() != inspector || m_inspector->minimumWidth() != inspector)
        m_inspector->setFixedWidth(inspector);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Sized for the screen once, before the window first appears.
    if (!event->spontaneous() && !m_fitted) {
        m_fitted = true;
        fitToScreen();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // These guards cover resize events that arrive before the frame or the overlay has been
    // created.
    if (m_frame)
        fitPanes();
    if (m_overlay)
        m_overlay->setGeometry(rect());
}
