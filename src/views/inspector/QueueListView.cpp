/*
 * A list view over QueueListModel that leaves painting to QueueRowDelegate and handles the rows'
 * trailing buttons itself in viewportEvent. A press on a button is held in m_pressedButtonRow and
 * acts only when released on the same button. Hover is copied into the delegate, which draws a
 * circle behind the hovered button. Mouse, key and context-menu actions all go through trigger().
 * trigger() reads the row's TrailingButtonRole and emits revealRequested or removeRequested. A
 * timer advances the spinner frame and repaints only the visible converting rows.
 */
#include "views/inspector/QueueListView.h"

#include "views/inspector/QueueListModel.h"
#include "views/inspector/QueueRowDelegate.h"
#include "views/kit/Spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolTip>

QueueListView::QueueListView(QueueListModel *rows, QWidget *parent)
    : QListView(parent), m_rows(rows), m_delegate(new QueueRowDelegate(this))
{
    setModel(rows);
    setItemDelegate(m_delegate);
    // Rows of failed files grow with their message; the rows are few.
    setResizeMode(QListView::Adjust);
    // A state change can give a row a message and so a new height. Scheduling a layout makes the
    // view ask the delegate for sizes again.
    connect(rows, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking delivers MouseMove with no button held, which hover on the trailing buttons
    // needs.
    setMouseTracking(true);
    // Files dragged here are for the window's drop target.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // A transparent base lets the surrounding card show through behind the rows.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);

    // The spinner advances one frame every 80 ms, wrapping at Spinner::frameCount.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % Spinner::frameCount;
        m_delegate->setSpinnerFrame(m_frame);
        // Only converting rows change.
        const QRect visible = viewport()->rect();
        // The walk starts at the first visible row and goes down. It stops at the first row
        // outside the viewport, or when index() runs past the last row and returns an invalid
        // index.
        for (QModelIndex index = indexAt(visible.topLeft()); index.isValid();
             index = m_rows->index(index.row() + 1)) {
            const QRect rect = visualRect(index);
            if (!rect.intersects(visible))
                break;
            if (QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt()) ==
                QueueItemState::Kind::converting)
                viewport()->update(rect);
        }
    });
}

int QueueListView::listHeight() const
{
    // Worked example: four one-line rows of height h give 4 + 4h. The loop stops adding once 230
    // is reached, so a long queue is not measured row by row to its end.
    constexpr int maximum = 230;
    const int width = viewport()->width();
    int height = 4;
    for (int row = 0; row < m_rows->rowCount() && height < maximum; ++row)
        height += QueueRowDelegate::heightFor(m_rows->index(row), width);
    return qMin(maximum, height);
}

void QueueListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Only a width change matters, because row heights depend on how messages wrap across the
    // width.
    if (event->size().width() != event->oldSize().width())
        emit rowWidthChanged();
}

void QueueListView::setAnimating(bool animating)
{
    // The timer starts only when idle, since QTimer::start on a running timer restarts it and
    // would delay the next frame.
    if (animating && !m_spinner.isActive())
        m_spinner.start();
    else if (!animating)
        m_spinner.stop();
}

int QueueListView::buttonRowAt(const QPoint &position) const
{
    // Returns -1 for a point outside any row, for a row without a button, and for a point
    // elsewhere in a row that has one.
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return -1;
    if (QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt()) ==
        QueueListModel::TrailingButton::none)
        return -1;
    return QueueRowDelegate::buttonRect(visualRect(index)).contains(position) ? index.row() : -1;
}

void QueueListView::setHoveredButtonRow(int row)
{
    if (row == m_hoveredButtonRow)
        return;
    const int previous = m_hoveredButtonRow;
    m_hoveredButtonRow = row;
    m_delegate->setHoveredButtonRow(row);
    // Both the old and new rows are repainted so the hover circle moves; -1 stands for no row.
    if (previous >= 0)
        viewport()->update(visualRect(m_rows->index(previous)));
    if (row >= 0)
        viewport()->update(visualRect(m_rows->index(row)));
}

void QueueListView::trigger(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    switch (QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt())) {
    case QueueListModel::TrailingButton::reveal:
        emit revealRequested(index.data(QueueListModel::OutputRole).toUrl());
        break;
    case QueueListModel::TrailingButton::remove: emit removeRequested(index.data(QueueListModel::IdRole).toUuid()); break;
    case QueueListModel::TrailingButton::none: break;
    }
}

bool QueueListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        setHoveredButtonRow(buttonRowAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        break;
    case QEvent::Leave: setHoveredButtonRow(-1); break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Returning true for a left press on a button keeps QListView from selecting the row or
        // handling the press.
        m_pressedButtonRow = mouse->button() == Qt::LeftButton ? buttonRowAt(mouse->position().toPoint()) : -1;
        if (m_pressedButtonRow >= 0)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int pressed = m_pressedButtonRow;
        m_pressedButtonRow = -1;
        if (pressed >= 0) {
            // Moving off the button before release cancels the action, but the release is still
            // consumed.
            if (buttonRowAt(mouse->position().toPoint()) == pressed)
                trigger(m_rows->index(pressed));
            return true;
        }
        break;
    }
    // A double click on a button is consumed so it does not reach QListView as a double click on
    // the row.
    case QEvent::MouseButtonDblClick:
        if (buttonRowAt(static_cast<QMouseEvent *>(event)->position().toPoint()) >= 0)
            return true;
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (!index.isValid())
            break;
        QString tip;
        // Over a button, the tip names the button's action. Elsewhere it shows the file's path,
        // plus any message on a line of its own.
        if (buttonRowAt(help->pos()) >= 0) {
            tip = QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt()) ==
                          QueueListModel::TrailingButton::reveal
                      ? QStringLiteral("Show in Finder")
                      : QStringLiteral("Remove from the list");
        } else {
            tip = index.data(Qt::ToolTipRole).toString();
            const QString message = index.data(QueueListModel::MessageRole).toString();
            if (!message.isEmpty())
                tip += QStringLiteral("\n") + message;
        }
        // Passing the row's rect hides the tip once the pointer leaves that row.
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    default: break;
    }
    return QListView::viewportEvent(event);
}

void QueueListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Copy is checked first and always returns. With no message, or no current row, it does
    // nothing and the base class never sees it.
    if (event->matches(QKeySequence::Copy)) {
        const QString message = current.data(QueueListModel::MessageRole).toString();
        if (!message.isEmpty())
            QApplication::clipboard()->setText(message);
        return;
    }
    // With no current row, data() gives an invalid QVariant. Its toInt() is 0, which is
    // TrailingButton::none, so neither case below acts.
    const auto button = QueueListModel::TrailingButton(current.data(QueueListModel::TrailingButtonRole).toInt());
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Delete and Backspace only remove. They do nothing on a done row, whose button reveals.
        if (current.isValid() && button == QueueListModel::TrailingButton::remove) {
            trigger(current);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current.isValid() && button == QueueListModel::TrailingButton::reveal) {
            trigger(current);
            return;
        }
        break;
    default: break;
    }
    // Other keys, and the matched keys on a row whose button does not fit them, go to QListView
    // for navigation.
    QListView::keyPressEvent(event);
}

void QueueListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // exec() blocks until the menu closes, so any chosen action's lambda runs while this stack
    // menu still exists.
    QMenu menu(this);
    const auto button = QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt());
    if (button == QueueListModel::TrailingButton::reveal)
        connect(menu.addAction(QStringLiteral("Show in Finder")), &QAction::triggered, this,
                [this, index] { trigger(index); });
    if (button == QueueListModel::TrailingButton::remove)
        connect(menu.addAction(QStringLiteral("Remove from the List")), &QAction::triggered, this,
                [this, index] { trigger(index); });
    const QString message = index.data(QueueListModel::MessageRole).toString();
    if (!message.isEmpty())
        connect(menu.addAction(QStringLiteral("Copy Message")), &QAction::triggered, this,
                [message] { QApplication::clipboard()->setText(message); });
    // A row with neither a button nor a message shows no menu at all.
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}
