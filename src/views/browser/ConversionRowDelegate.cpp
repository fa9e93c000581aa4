#include "views/browser/ConversionRowDelegate.h"

#include "core/catalog/ConversionCategory.h"
#include "views/browser/ConversionListModel.h"
#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"
#include "views/shared/CategoryPresentation.h"
#include "views/shared/StatusBadge.h"

#include <QPainter>

namespace {

constexpr int well = 30;
constexpr int wellSymbol = 16;
constexpr int spacing = 12;
constexpr int kindWidth = 84;
constexpr int badgeWidth = 128;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr int inset = 2;

QFont titleFont() { return Theme::font(Theme::TextStyle::body, QFont::DemiBold); }
QFont captionFont() { return Theme::font(Theme::TextStyle::caption); }

} // namespace

int ConversionRowDelegate::rowHeight()
{
    const int text = QFontMetrics(titleFont()).height() + 2 + QFontMetrics(captionFont()).height();
    return qMax(well, text) + verticalPadding * 2 + inset * 2 + 4;
}

QSize ConversionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {qMax(option.rect.width(), 300), rowHeight()};
}

void ConversionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QPalette pal = Theme::rowPalette(option.palette, option.state & QStyle::State_Active);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.widget && option.widget->hasFocus();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect row = option.rect.adjusted(inset, inset, -inset, -inset);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QColor fill = Theme::color(Theme::Role::accent, pal);
        fill.setAlphaF(focused ? 0.24f : 0.14f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(row), 7, 7);
    } else if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::color(Theme::Role::faintFill, pal));
        painter->drawRoundedRect(QRectF(row), 7, 7);
    }

    const QRect content = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int midY = content.center().y();

    // Category well.
    const auto category = ConversionCategory(index.data(ConversionListModel::CategoryRole).toInt());
    const QRect wellRect(content.left(), midY - well / 2 + 1, well, well);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::Role::faintFill, pal));
    painter->drawRoundedRect(QRectF(wellRect), 6, 6);
    painter->drawPixmap(QRect(wellRect.center().x() - wellSymbol / 2 + 1, wellRect.center().y() - wellSymbol / 2 + 1,
                              wellSymbol, wellSymbol),
                        IconCache::pixmap(CategoryPresentation::symbolName(category),
                                          Theme::color(CategoryPresentation::color(category), pal), wellSymbol, dpr));

    // Badge and kind on the right.
    const QRect badgeRect(content.right() + 1 - badgeWidth, content.top(), badgeWidth, content.height());
    StatusBadge::paint(*painter, badgeRect, index.data(ConversionListModel::BadgeTextRole).toString(),
                       index.data(ConversionListModel::BadgeSymbolRole).toString(),
                       Theme::color(Theme::Role(index.data(ConversionListModel::BadgeColorRole).toInt()), pal), pal,
                       dpr);
    const QRect kindRect(badgeRect.left() - spacing - kindWidth, content.top(), kindWidth, content.height());
    painter->setFont(captionFont());
    painter->setPen(Theme::color(Theme::Role::secondaryText, pal));
    painter->drawText(kindRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(captionFont()).elidedText(index.data(ConversionListModel::KindTextRole).toString(),
                                                             Qt::ElideRight, kindWidth));

    // Title and detail.
    const int textLeft = wellRect.right() + 1 + spacing;
    const int textWidth = kindRect.left() - spacing - textLeft;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    const int textHeight = titleMetrics.height() + 2 + captionMetrics.height();
    const int top = midY - textHeight / 2 + 1;
    painter->setFont(titleFont());
    painter->setPen(Theme::color(Theme::Role::primaryText, pal));
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(captionFont());
    painter->setPen(Theme::color(Theme::Role::secondaryText, pal));
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(index.data(ConversionListModel::DetailRole).toString(),
                                                Qt::ElideRight, textWidth));
    painter->restore();
}
