#pragma once

#include "views/kit/Theme.h"

#include <QStyledItemDelegate>

// Paints one queued file: its state symbol (a spinner while converting), its
// name, a subtitle by state, a trailing button (reveal a done file, or remove
// the file) and a divider below every row but the last. A failed or skipped
// file's message takes up to three lines; a done file's result name one line,
// with its warnings, if any, below it in up to three more (every warning one
// at least); every other subtitle one. Each line of a message starts a line
// of its own.
class QueueRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One line of text as painted: where, what and in which colour.
    struct TextLine {
        QRect rect;
        QString text;
        Theme::Role color;
    };
    // Where a row's texts go in `row` (the item's rectangle): the file name,
    // then the subtitle's lines, top to bottom.
    struct Layout {
        TextLine name;
        QList<TextLine> subtitle;
    };
    static Layout layout(const QRect &row, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The trailing button's rectangle inside a row's rectangle.
    static QRect buttonRect(const QRect &row);
    // A row of one subtitle line; each further line adds its height.
    static constexpr int rowHeight = 50;
    static constexpr int maxMessageLines = 3;
    // The height of `index`'s row in a list `rowWidth` wide.
    static int heightFor(const QModelIndex &index, int rowWidth);
    // `text` broken into lines `width` wide, at most `maxLines`, the last
    // elided when more remains. A line feed in `text` always ends a line.
    static QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

    void setHoveredButtonRow(int row) { m_hoveredButtonRow = row; }
    void setSpinnerFrame(int frame) { m_spinnerFrame = frame; }

private:
    int m_hoveredButtonRow = -1;
    int m_spinnerFrame = 0;
};
