/*
 * Paints one conversion row and works out where its parts go. The static layout() builds every
 * rectangle from the item rectangle and the index's display, kind and badge text, and paint()
 * calls it for each row, so drawing uses exactly that geometry. Width goes to the title first: the
 * kind column shrinks to its text or is dropped, then the badge column narrows down to a floor.
 * rowHeight() and sizeHint() give every row the same height, taken from the two fonts.
 */
#include "views/browser/ConversionRowDelegate.h"

#include "core/catalog/ConversionCategory.h"
#include "views/browser/ConversionListModel.h"
#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"
#include "views/shared/CategoryPresentation.h"
#include "views/shared/StatusBadge.h"

#include <QPainter>

namespace {

// Side of the square category well in pixels; it is also the least content height a row keeps.
constexpr int well = 30;
constexpr int wellSymbol = 16;
// Gap between the well, the text, the kind column and the badge column.
constexpr int spacing = 12;
constexpr int kindWidth = 84;
constexpr int badgeWidth = 128;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
// Margin between the item rectangle and the rounded row background; layout() and paint() both
// apply it, so the highlight and the content line up.
constexpr int inset = 2;

// The title and caption fonts are shared by measuring and painting; if they differed, text
// measured to fit would elide when drawn.
QFont titleFont() { return Theme::font(Theme::TextStyle::body, QFont::DemiBold); }
QFont captionFont() { return Theme::font(Theme::TextStyle::caption); }

} // namespace

int ConversionRowDelegate::rowHeight()
{
    // Two text lines with a 2-pixel gap, the same stack that layout() centres as parts.text.
    const int text = QFontMetrics(titleFont()).height() + 2 + QFontMetrics(captionFont()).height();
    // The taller of the well and the text, plus padding and inset on both sides and 4 spare
    // pixels; e.g. title 17 and caption 14 give text 33, so 33 + 8 + 4 + 4 = 49.
    return qMax(well, text) + verticalPadding * 2 + inset * 2 + 4;
}

QSize ConversionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Width is at least 300 even in a narrower view; the height never varies with the index.
    return {qMax(option.rect.width(), 300), rowHeight()};
}

ConversionRowDelegate::Layout ConversionRowDelegate::layout(const QRect &rect, const QModelIndex &index)
{
    const QRect row = rect.adjusted(inset, inset, -inset, -inset);
    const QRect content = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int midY = content.center().y();
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString kind = index.data(ConversionListModel::KindTextRole).toString();
    const QString badge = index.data(ConversionListModel::BadgeTextRole).toString();

    Layout parts;
    // The well sits at the content's left edge, centred on midY; the +1 nudge is shared with the
    // symbol and text rectangles.
    parts.well = QRect(content.left(), midY - well / 2 + 1, well, well);
    // QRect::right() is inclusive, so +1 gives the first pixel past the well.
    const int textLeft = parts.well.right() + 1 + spacing;
    // One extra pixel so a title measured to fit is not elided by rounding.
    const int titleWidth = titleMetrics.horizontalAdvance(title) + 1;
    // The room the title leaves beside a kind and a badge of these widths.
    const auto room = [&](int kindColumn, int badgeColumn) {
        // Text width left once the badge, the kind with its gap (when present) and the gap before
        // them are taken off; e.g. content ending at 400, textLeft 52: room(84, 128) = 400 − 128 −
        // 96 − 12 − 52 = 112.
        return content.right() + 1 - badgeColumn - (kindColumn > 0 ? spacing + kindColumn : 0) - spacing - textLeft;
    };
    int badgeColumn = badgeWidth;
    int kindColumn = kindWidth;
    // First stage: the kind column drops from its fixed width to its text's width.
    if (room(kindColumn, badgeColumn) < titleWidth) {
        // The kind keeps its text whole or gives way.
        kindColumn = captionMetrics.horizontalAdvance(kind) + 1;
        // Still too narrow, so the kind is dropped and parts.kind stays an empty rectangle.
        if (room(kindColumn, badgeColumn) < titleWidth)
            kindColumn = 0;
    }
    // Second stage, tried only when the kind alone could not make room.
    if (room(kindColumn, badgeColumn) < titleWidth) {
        // The badge narrows to its text, then shrinks its text.
        const int natural = qMin(badgeWidth, StatusBadge::naturalSize(badge).width());
        // Takes the smaller of the badge's own width and the width that exactly closes the
        // shortfall, but never below an empty badge plus three average characters; e.g. column
        // 128, shortfall 20, natural 110 gives min(110, 108) = 108. If the floor wins, the title
        // still elides below.
        badgeColumn = qMax(qMin(natural, badgeColumn - (titleWidth - room(kindColumn, badgeColumn))),
                           StatusBadge::naturalSize(QString()).width() + captionMetrics.averageCharWidth() * 3);
    }
    // The badge is flush right and spans the full content height.
    parts.badge = QRect(content.right() + 1 - badgeColumn, content.top(), badgeColumn, content.height());
    if (kindColumn > 0)
        parts.kind = QRect(parts.badge.left() - spacing - kindColumn, content.top(), kindColumn, content.height());
    // The text ends one gap before whichever column is leftmost.
    const int textRight = (kindColumn > 0 ? parts.kind.left() : parts.badge.left()) - spacing;
    const int textHeight = titleMetrics.height() + 2 + captionMetrics.height();
    // qMax keeps the width from going negative on very narrow rows.
    parts.text = QRect(textLeft, midY - textHeight / 2 + 1, qMax(0, textRight - textLeft), textHeight);
    // Elided to the text width; it comes out whole whenever the stages above made enough room.
    parts.title = titleMetrics.elidedText(title, Qt::ElideRight, parts.text.width());
    return parts;
}

void ConversionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QPalette pal = Theme::rowPalette(option.palette, option.state & QStyle::State_Active);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Focus is the view's; a selected row is tinted more strongly while the view has it.
    const bool focused = option.widget && option.widget->hasFocus();
    // Pixmaps are requested at the device's pixel ratio, falling back to 1 without a device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect row = option.rect.adjusted(inset, inset, -inset, -inset);

    // Every pen, brush, font and hint change below is undone by the matching restore() at the end.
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

    // Built from the unadjusted option.rect, since layout() applies the same inset itself.
    const Layout parts = layout(option.rect, index);

    // Category well.
    const auto category = ConversionCategory(index.data(ConversionListModel::CategoryRole).toInt());
    const QRect &wellRect = parts.well;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::Role::faintFill, pal));
    painter->drawRoundedRect(QRectF(wellRect), 6, 6);
    // The symbol is centred in the well with the same +1 nudge, tinted with the category's colour.
    painter->drawPixmap(QRect(wellRect.center().x() - wellSymbol / 2 + 1, wellRect.center().y() - wellSymbol / 2 + 1,
                              wellSymbol, wellSymbol),
                        IconCache::pixmap(CategoryPresentation::symbolName(category),
                                          Theme::color(CategoryPresentation::color(category), pal), wellSymbol, dpr));

    // Badge and kind on the right.
    StatusBadge::paint(*painter, parts.badge, index.data(ConversionListModel::BadgeTextRole).toString(),
                       index.data(ConversionListModel::BadgeSymbolRole).toString(),
                       Theme::color(Theme::Role(index.data(ConversionListModel::BadgeColorRole).toInt()), pal), pal,
                       dpr);
    // Skipped when layout() dropped the kind.
    if (!parts.kind.isEmpty()) {
        painter->setFont(captionFont());
        painter->setPen(Theme::color(Theme::Role::secondaryText, pal));
        // Right-aligned against the badge and elided again to its column, because at the fixed
        // width a long kind can still overflow.
        painter->drawText(parts.kind, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(captionFont()).elidedText(
                              index.data(ConversionListModel::KindTextRole).toString(), Qt::ElideRight,
                              parts.kind.width()));
    }

    // Title and detail.
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    const QRect &text = parts.text;
    painter->setFont(titleFont());
    painter->setPen(Theme::color(Theme::Role::primaryText, pal));
    // The title takes the top line of the text rectangle, one title-font height tall.
    painter->drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts.title);
    painter->setFont(captionFont());
    painter->setPen(Theme::color(Theme::Role::secondaryText, pal));
    // The detail sits below with the same 2-pixel gap that rowHeight() counts, elided to the text
    // width.
    painter->drawText(QRect(text.left(), text.top() + titleMetrics.height() + 2, text.width(), captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      captionMetrics.elidedText(index.data(ConversionListModel::DetailRole).toString(),
                                                Qt::ElideRight, text.width()));
    painter->restore();
}
