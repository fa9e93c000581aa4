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

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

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
    setWindowIcon(IconCache::applicationIcon());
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
    content->setMinimumSize(1120, 720);
    setCentralWidget(content);
    resize(1240, 800);

    m_overlay = new DropOverlay(content);
    content->installEventFilter(this);

    // The whole window takes file drops, and so does the empty queue's zone.
    m_drop->watch(this);
    m_drop->watch(m_inspector->fileQueue()->dropZone());
    connect(m_drop, &FileDropTarget::hoverChanged, this, &MainWindow::updateDropHover);

    connect(m_model, &ConverterViewModel::changed, m_scheduler, &RefreshScheduler::schedule);
    connect(m_scheduler, &RefreshScheduler::refresh, this, &MainWindow::refresh);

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
    m_inspector->fileQueue()->dropZone()->setDropTargeted(m_drop->isHovering(m_inspector->fileQueue()->dropZone()));
    if (hovered) {
        m_overlay->setGeometry(centralWidget()->rect());
        m_overlay->raise();
    }
    m_overlay->setVisible(hovered);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize && m_overlay)
        m_overlay->setGeometry(centralWidget()->rect());
    return QMainWindow::eventFilter(watched, event);
}
