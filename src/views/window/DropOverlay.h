#pragma once

#include <QWidget>

// The full-window hint while files are dragged over the window: the window
// dimmed, and a panel saying what a drop does. Invisible to the pointer, so
// the drag reaches the widgets underneath.
class DropOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Drop to add files"); }
    static QString subtitle() { return QStringLiteral("Folders are added with the files inside them."); }
    // The panel's rectangle, centred in the overlay.
    QRect panelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
