/*
 * Paints each sidebar category row from the model's roles and gives every row the same height,
 * derived from the theme fonts. The paint order is: selection or hover fill, focus ring, category
 * icon at the left, count capsule flush right, then the title and format count stacked in the
 * space between, each elided to fit. rowHeight is static, so the sidebar can size its list from it
 * without a delegate.
 */
#include "views/sidebar/CategoryRowDelegate.h"

#include "views/kit/Formatting.h"
#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"
#include "views/shared/CategoryPresentation.h"
#include "views/sidebar/CategoryListModel.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 7;
// The icon is centred inside a slot this wide, and the text starts after the slot.
constexpr int iconFrame = 22;
constexpr int iconSize = 16;
constexpr int spacing = 10;

QFont titleFont(bool selected)
{
    // A selected row draws a bolder title. rowHeight always measures the bold font, so the row
    // height does not change with selection.
    return Theme::font(Theme::TextStyle::body, selected ? QFont::DemiBold : QFont::Normal);
}
QFont detailFont() { return Theme::font(Theme::TextStyle::caption); }
QFont countFont() { return Theme::font(Theme::TextStyle::caption2, QFont::Bold); }

} // namespace

int CategoryRowDelegate::rowHeight()
{
    // Example: a title font 17 high and a detail font 14 high give 14 + 17 + 1 + 14 = 46. The 1 is
    // the gap paint leaves between the two lines.
    return verticalPadding * 2 + QFontMetrics(titleFont(true)).height() + 1 + QFontMetrics(detailFont()).height();
}

QSize CategoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // When the view has not given a width yet, 200 is used.
    return {option.rect.width() > 0 ? option.rect.width() : 200, rowHeight()};
}

void CategoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto category = ConversionCategory(index.data(CategoryListModel::CategoryRole).toInt());
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QPalette pal = Theme::rowPalette(option.palette, option.state & QStyle::State_Active);
    const QRect r = option.rect;
    // When the painter has no device, a ratio of 1 is used.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::color(selected ? Theme::Role::selectionFill : Theme::Role::faintFill, pal));
        painter->drawRoundedRect(QRectF(r), 8, 8);
    }
    // The ring is drawn only in an active window, so inactive windows show no focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.45f);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        // The 1 px inset and radius 7 keep the 1.5 px ring inside the radius-8 fill.
        painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 7, 7);
    }

    const QColor hue = Theme::color(CategoryPresentation::color(category), pal);
    const QRect content = r.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // (22 − 16) / 2 = 3 px in from the content's left edge, centred on the row's vertical middle
    // and nudged 1 px down.
    const QRect iconRect(content.left() + (iconFrame - iconSize) / 2, r.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    painter->drawPixmap(iconRect, IconCache::pixmap(CategoryPresentation::symbolName(category), hue, iconSize, dpr));

    // Count capsule on the right.
    const QString count = Formatting::count(index.data(CategoryListModel::ConversionCountRole).toLongLong());
    const QFontMetrics countMetrics(countFont());
    // Padding is 7 px each side and 3 px above and below: text 20 px wide makes a capsule 34 px
    // wide.
    const QSize capsuleSize(countMetrics.horizontalAdvance(count) + 14, countMetrics.height() + 6);
    // The capsule's right edge sits on the right edge of the padded content.
    const QRect capsule(content.right() + 1 - capsuleSize.width(), r.center().y() - capsuleSize.height() / 2,
                        capsuleSize.width(), capsuleSize.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::Role::faintFill, pal));
    // A radius of half the height gives round ends.
    painter->drawRoundedRect(QRectF(capsule), capsule.height() / 2.0, capsule.height() / 2.0);
    painter->setFont(countFont());
    // A selected row tints the count in the category's colour.
    painter->setPen(selected ? hue : Theme::color(Theme::Role::secondaryText, pal));
    painter->drawText(capsule, Qt::AlignCenter, count);

    // Title and number of formats.
    const int textLeft = content.left() + iconFrame + spacing;
    // Example: content left 8 gives textLeft 8 + 22 + 10 = 40, and the text ends 10 px before the
    // capsule.
    const int textWidth = capsule.left() - spacing - textLeft;
    const QFont title = titleFont(selected);
    const QFontMetrics titleMetrics(title);
    painter->setFont(title);
    painter->setPen(Theme::color(Theme::Role::primaryText, pal));
    painter->drawText(QRect(textLeft, content.top(), textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    const QFontMetrics detailMetrics(detailFont());
    painter->setFont(detailFont());
    painter->setPen(Theme::color(Theme::Role::secondaryText, pal));
    const QString formats =
        CategoryListModel::formatsText(index.data(CategoryListModel::FormatCountRole).toLongLong());
    // The second line starts 1 px below the title, which matches the 1 in rowHeight.
    painter->drawText(QRect(textLeft, content.top() + titleMetrics.height() + 1, textWidth, detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(formats, Qt::ElideRight, textWidth));
    // Restores the painter state saved at the start, so the next row begins from the same state.
    painter->restore();
}
