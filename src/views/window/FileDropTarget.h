#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>

class QWidget;

// Makes widgets drop targets for files and folders. A drag is accepted when
// it carries at least one local file URL; while one hovers any of the
// watched widgets, `hovered` is true. A drop hands the URLs to `onDrop`,
// whose answer is the drop's result.
class FileDropTarget final : public QObject {
    Q_OBJECT
public:
    using DropHandler = std::function<bool(const QList<QUrl> &urls)>;

    explicit FileDropTarget(DropHandler onDrop, QObject *parent = nullptr);

    void watch(QWidget *widget);
    bool isHovered() const { return !m_hovered.isEmpty(); }
    bool isHovering(const QWidget *widget) const;

    // The file URLs of a drag's mime data; empty when it has none.
    static QList<QUrl> fileUrls(const class QMimeData *data);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Which widgets a drag hovers changed.
    void hoverChanged();

private:
    void setHovering(QWidget *widget, bool hovering);
    void clearHover();

    DropHandler m_onDrop;
    QList<QPointer<QWidget>> m_watched;
    QSet<const QWidget *> m_hovered;
};
