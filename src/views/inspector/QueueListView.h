#pragma once

#include <QListView>
#include <QTimer>
#include <QUrl>
#include <QUuid>

class QueueListModel;
class QueueRowDelegate;

// The file queue's list: rows drawn by QueueRowDelegate, whose trailing
// buttons this view makes clickable, hoverable and explained by tooltips.
// Keyboard: Delete removes the current file, Return or Space reveals a
// converted one, Copy copies a failed or skipped file's message. Turns the
// spinner of a converting row.
class QueueListView final : public QListView {
    Q_OBJECT
public:
    explicit QueueListView(QueueListModel *rows, QWidget *parent = nullptr);

    // The height the list may take: its rows' heights plus 4, at most 230.
    int listHeight() const;
    // Starts or stops turning the spinners.
    void setAnimating(bool animating);

signals:
    // The rows were laid out for another width, so listHeight() may differ.
    void rowWidthChanged();
    void removeRequested(const QUuid &id);
    void revealRequested(const QUrl &output);

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int buttonRowAt(const QPoint &position) const;
    void trigger(const QModelIndex &index);
    void setHoveredButtonRow(int row);

    QueueListModel *m_rows;
    QueueRowDelegate *m_delegate;
    int m_pressedButtonRow = -1;
    int m_hoveredButtonRow = -1;
    int m_frame = 0;
    QTimer m_spinner;
};
