#pragma once

#include <QStyledItemDelegate>

// Paints one sidebar category: its symbol, title, number of formats and a
// capsule with the number of conversions; a tinted rounded background when
// selected.
class CategoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static int rowHeight();
};
