#include "views/inspector/QueueRowDelegate.h"

#include "views/inspector/QueueListModel.h"
#include "views/kit/IconCache.h"
#include "views/kit/Spinner.h"
#include "views/kit/Theme.h"

#include <QPainter>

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

} // namespace

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {qMax(option.rect.width(), 200), rowHeight};
}

QRect QueueRowDelegate::buttonRect(const QRect &row)
{
    return QRect(row.right() + 1 - horizontalPadding - buttonSide, row.center().y() - buttonSide / 2 + 1, buttonSide,
                 buttonSide);
}

void QueueRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = option.palette;
    const QRect row = option.rect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto state = QueueItemState::Kind(index.data(QueueListModel::StateRole).toInt());
    const auto button = QueueListModel::TrailingButton(index.data(QueueListModel::TrailingButtonRole).toInt());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        QColor fill = Theme::color(Theme::Role::accent, pal);
        fill.setAlphaF(option.widget && option.widget->hasFocus() ? 0.2f : 0.1f);
        painter->fillRect(row, fill);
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
    int textRight = row.right() - horizontalPadding;
    if (button != QueueListModel::TrailingButton::none) {
        const QRect buttonArea = buttonRect(row);
        if (m_hoveredButtonRow == index.row()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::color(Theme::Role::disabledFill, pal));
            painter->drawEllipse(QRectF(buttonArea));
        }
        const bool reveal = button == QueueListModel::TrailingButton::reveal;
        const int side = reveal ? 13 : 11;
        const QColor ink = Theme::color(reveal ? Theme::Role::primaryText : Theme::Role::secondaryText, pal);
        painter->drawPixmap(QRect(buttonArea.center().x() - side / 2 + 1, buttonArea.center().y() - side / 2 + 1,
                                  side, side),
                            IconCache::pixmap(reveal ? QStringLiteral("magnifyingglass") : QStringLiteral("xmark"), ink,
                                              side, dpr));
        textRight = buttonArea.left() - 4;
    }

    // Name and subtitle.
    const int textLeft = iconBox.right() + 1 + spacing;
    const int textWidth = qMax(0, textRight - textLeft);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int textHeight = nameMetrics.height() + 2 + subtitleMetrics.height();
    const int top = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(nameFont());
    painter->setPen(Theme::color(Theme::Role::primaryText, pal));
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textWidth));
    const QString subtitle = index.data(QueueListModel::SubtitleRole).toString();
    painter->setFont(subtitleFont());
    painter->setPen(Theme::color(Theme::Role(index.data(QueueListModel::SubtitleColorRole).toInt()), pal));
    // Output names keep both ends; messages keep their start.
    const Qt::TextElideMode elide = state == QueueItemState::Kind::done ? Qt::ElideMiddle : Qt::ElideRight;
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle, elide, textWidth));

    // Divider, indented, under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(Theme::color(Theme::Role::separator, pal), 1));
        painter->drawLine(QPointF(row.left() + dividerIndent, row.bottom() + 0.5),
                          QPointF(row.right(), row.bottom() + 0.5));
    }
    painter->restore();
}
