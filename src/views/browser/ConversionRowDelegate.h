#pragma once

#include <QStyledItemDelegate>

// Paints one conversion: the category's symbol in a well, the title and the
// detail line, the kind and the readiness badge. The title ("JPEG → HEIC")
// stays whole on a narrow row: the kind gives way first, then the badge
// narrows; the detail line elides to the title's width.
class ConversionRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a row's parts go in `rect` (the item's rectangle), and the
    // title as drawn there.
    struct Layout {
        QRect well;
        QRect text;   // title and detail
        QRect kind;   // empty when the kind gives way
        QRect badge;
        QString title;
    };
    static Layout layout(const QRect &rect, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static int rowHeight();
};
