#pragma once

#include <QStyledItemDelegate>

// Paints one conversion: the category's symbol in a well, the title and the
// detail line, the kind and the readiness badge.
class ConversionRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static int rowHeight();
};
