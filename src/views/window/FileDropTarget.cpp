/*
 * An event filter that turns drag and drop on watched widgets into file drops. Every drag event is
 * checked through fileUrls(). Enter and leave update the hovered set, and hoverChanged is emitted
 * only when that set really changes. A drop clears all hover first and then asks the handler.
 */
#include "views/window/FileDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

FileDropTarget::FileDropTarget(DropHandler onDrop, QObject *parent) : QObject(parent), m_onDrop(std::move(onDrop))
{
}

void FileDropTarget::watch(QWidget *widget)
{
    // Without setAcceptDrops the widget would receive no drag events for the filter to see.
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
    m_watched.append(widget);
}

bool FileDropTarget::isHovering(const QWidget *widget) const { return m_hovered.contains(widget); }

QList<QUrl> FileDropTarget::fileUrls(const QMimeData *data)
{
    QList<QUrl> urls;
    if (!data || !data->hasUrls())
        return urls;
    // Only local files are kept. A drag with one web link and one file gives one URL; null data
    // gives an empty list.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // Drag events are consumed (true), so the watched widget's own drag handlers never see them.
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // A drag with no local file is refused, and the widget is not marked as hovered.
        if (fileUrls(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        setHovering(widget, true);
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (fileUrls(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        setHovering(widget, false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // Hover is cleared before the handler runs, so the hint goes away whether the drop is
        // accepted or refused.
        clearHover();
        const QList<QUrl> urls = fileUrls(drop->mimeData());
        // Accepted only when there are URLs, a handler is set and the handler returns true.
        const bool accepted = !urls.isEmpty() && m_onDrop && m_onDrop(urls);
        if (accepted)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

void FileDropTarget::setHovering(QWidget *widget, bool hovering)
{
    // On insert the set changes only if the widget was absent. On removal QSet::remove reports
    // whether something was removed.
    const bool changed = hovering ? !m_hovered.contains(widget) : m_hovered.remove(widget);
    if (hovering)
        m_hovered.insert(widget);
    if (changed)
        emit hoverChanged();
}

void FileDropTarget::clearHover()
{
    if (m_hovered.isEmpty())
        return;
    m_hovered.clear();
    emit hoverChanged();
}
