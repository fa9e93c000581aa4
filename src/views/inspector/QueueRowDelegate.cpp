#include "views/inspector/QueueRowDelegate.h"

#include "views/inspector/QueueListModel.h"
#include "views/kit/IconCache.h"
#include "views/kit/Spinner.h"
#include "views/kit/Theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int iconFrame = 20;
constexpr int iconSize = 15;
constexpr int spacing = 10;
constexpr int buttonSide = 22;
constexpr int dividerIndent = 36;

QFont nameFont() { return Theme::font(Theme::TextStyle::callout, QFont::Medium); }
QFont subtitleFont() { return Theme::font(Theme::TextStyle::caption); }

bool hasButton(const QModelIndex &index)
{
    return QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt()) !=
           QueueListModel::TrailingButton::none;
}

// Where the name and subtitle go across a row.
int textLeft(int rowLeft) { return rowLeft + horizontalPadding + iconFrame + spacing; }
int textRight(const QRect &row, bool button)
{
    return button ? QueueRowDelegate::buttonRect(row).left() - 4 : row.right() - horizontalPadding;
}

bool wraps(const QModelIndex &index)
{
    const auto state = QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt());
    return state == QueueItemState::Kind::failed || state == QueueItemState::Kind::skipped
        || (state == QueueItemState::Kind::done && !index.data(QueueListModel::MessageRole).toString().isEmpty());
}

int subtitleLineCount(const QModelIndex &index, int textWidth)
{
    if (!wraps(index))
        return 1;
    return int(QueueRowDelegate::wrappedLines(index.data(QueueListModel::SubtitleRole).toString(), subtitleFont(),
                                              textWidth, QueueRowDelegate::maxMessageLines)
                   .size());
}

} // namespace

QStringList QueueRowDelegate::wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    if (width <= 0 || text.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, qMax(0, width))};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int QueueRowDelegate::heightFor(const QModelIndex &index, int rowWidth)
{
    // Most rows hold one line: they are laid out without measuring text.
    if (!wraps(index))
        return rowHeight;
    const QRect row(0, 0, rowWidth, rowHeight);
    const int lines = subtitleLineCount(index, textRight(row, hasButton(index)) - textLeft(0));
    return rowHeight + (lines - 1) * QFontMetrics(subtitleFont()).lineSpacing();
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 200);
    return {width, heightFor(index, width)};
}

QRect QueueRowDelegate::buttonRect(const QRect &row)
{
    return QRect(row.right() + 1 - horizontalPadding - buttonSide, row.center().y() - buttonSide / 2 + 1, buttonSide,
                 buttonSide);
}

void QueueRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette pal = Theme::rowPalette(option.palette, option.state & QStyle::State_Active);
    const QRect row = option.rect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto state = QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt());
    const auto buttonKind = QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        QColor fill = Theme::color(Theme::Role::accent, pal);
        fill.setAlphaF(option.widget && option.widget->hasFocus() ? 0.2f : 0.1f);
        painter->fillRect(row, fill);
    }
    // The keyboard's row in the focused list.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.45f);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }

    // State symbol.
    const QRect iconBox(row.left() + horizontalPadding, row.top(), iconFrame, row.height());
    const QRect iconRect(iconBox.center().x() - iconSize / 2, iconBox.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    if (state == QueueItemState::Kind::converting) {
        Spinner::paintFrame(*painter, QRectF(iconRect).adjusted(0.5, 0.5, -0.5, -0.5),
                            Theme::color(Theme::Role::secondaryText, pal), m_spinnerFrame);
    } else {
        painter->drawPixmap(iconRect, IconCache::pixmap(QueueListModel::stateSymbol(state),
                                                        Theme::color(QueueListModel::stateColor(state), pal),
                                                        iconSize, dpr));
    }

    // Trailing button.
    const bool button = hasButton(index);
    if (button) {
        const QRect buttonArea = buttonRect(row);
        if (m_hoveredButtonRow == index.row()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::color(Theme::Role::disabledFill, pal));
            painter->drawEllipse(QRectF(buttonArea));
        }
        const bool reveal = buttonKind == QueueListModel::TrailingButton::reveal;
        const int side = reveal ? 13 : 11;
        const QColor ink = Theme::color(reveal ? Theme::Role::primaryText : Theme::Role::secondaryText, pal);
        painter->drawPixmap(QRect(buttonArea.center().x() - side / 2 + 1, buttonArea.center().y() - side / 2 + 1,
                                  side, side),
                            IconCache::pixmap(reveal ? QStringLiteral("magnifyingglass") : QStringLiteral("xmark"), ink,
                                              side, dpr));
    }

    // Name and subtitle.
    const int left = textLeft(row.left());
    const int textWidth = qMax(0, textRight(row, button) - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const QString subtitle = index.data(QueueListModel::SubtitleRole).toString();
    // Output names keep both ends; messages wrap, the others keep their start.
    QStringList lines;
    if (wraps(index))
        lines = wrappedLines(subtitle, subtitleFont(), textWidth, maxMessageLines);
    else
        lines = {subtitleMetrics.elidedText(subtitle, state == QueueItemState::Kind::done ? Qt::ElideMiddle
                                                                                          : Qt::ElideRight,
                                            textWidth)};
    const int subtitleHeight = subtitleMetrics.height() + int(lines.size() - 1) * subtitleMetrics.lineSpacing();
    const int textHeight = nameMetrics.height() + 2 + subtitleHeight;
    const int top = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(nameFont());
    painter->setPen(Theme::color(Theme::Role::primaryText, pal));
    painter->drawText(QRect(left, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textWidth));
    painter->setFont(subtitleFont());
    painter->setPen(Theme::color(Theme::Role(index.data(QueueListModel::SubtitleColorRole).toInt()), pal));
    int y = top + nameMetrics.height() + 2;
    for (const QString &line : std::as_const(lines)) {
        painter->drawText(QRect(left, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitleMetrics.lineSpacing();
    }

    // Divider, indented, under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(Theme::color(Theme::Role::separator, pal), 1));
        painter->drawLine(QPointF(row.left() + dividerIndent, row.bottom() + 0.5),
                          QPointF(row.right(), row.bottom() + 0.5));
    }
    painter->restore();
}
