#pragma once

#include <QStyledItemDelegate>

// Paints one queued file: its state symbol (a spinner while converting), its
// name, a subtitle by state, a trailing button (reveal a done file, or remove
// the file) and a divider below every row but the last.
class QueueRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The trailing button's rectangle inside a row's rectangle.
    static QRect buttonRect(const QRect &row);
    static constexpr int rowHeight = 50;

    void setHoveredButtonRow(int row) { m_hoveredButtonRow = row; }
    void setSpinnerFrame(int frame) { m_spinnerFrame = frame; }

private:
    int m_hoveredButtonRow = -1;
    int m_spinnerFrame = 0;
};
