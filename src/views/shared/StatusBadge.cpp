/*
 * Draws a capsule badge: a faint rounded fill, an 11-px tinted symbol, then one line of text. It
 * can draw itself as a widget, or the static paint() can draw it into a rect of any other widget.
 * naturalSize is the one measurement shared by painting and both size hints, so layout and drawing
 * agree. setBadge stores the text, symbol and colour role and requests a relayout and repaint.
 * paintEvent forwards them to paint() with the widget's palette and device pixel ratio.
 */
#include "views/shared/StatusBadge.h"

#include "views/kit/IconCache.h"
#include "views/kit/ShrinkingLabel.h"

#include <QPainter>

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int iconSize = 11;
constexpr int iconSpacing = 4;
constexpr qreal minimumScale = 0.78;

QFont badgeFont() { return Theme::font(Theme::TextStyle::caption2, QFont::DemiBold); }

} // namespace

StatusBadge::StatusBadge(QWidget *parent) : QWidget(parent)
{
    // Maximum horizontally: the badge can shrink below its natural width, down to minimumSizeHint,
    // but never grows past it. The height is fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void StatusBadge::setBadge(const QString &text, const QString &symbol, Theme::Role color)
{
    // Identical values return early, which skips the geometry update and the repaint.
    if (text == m_text && symbol == m_symbol && color == m_color)
        return;
    m_text = text;
    m_symbol = symbol;
    m_color = color;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize StatusBadge::naturalSize(const QString &text)
{
    const QFontMetrics metrics(badgeFont());
    // The width is both paddings, the icon, the gap, the text advance and one extra pixel. For a
    // 50-px text that is 16 + 11 + 4 + 50 + 1 = 82. The height is both paddings plus the taller of
    // the icon and the font height.
    return {horizontalPadding * 2 + iconSize + iconSpacing + metrics.horizontalAdvance(text) + 1,
            verticalPadding * 2 + qMax(iconSize, metrics.height())};
}

void StatusBadge::paint(QPainter &painter, const QRect &rect, const QString &text, const QString &symbol,
                        const QColor &color, const QPalette &palette, qreal dpr)
{
    const QSize natural = naturalSize(text);
    // The capsule takes its natural width unless rect is narrower. Its left edge is always
    // rect.left(), and it is centred vertically within rect.
    const int width = qMin(natural.width(), rect.width());
    const QRect capsule(rect.left(), rect.top() + (rect.height() - natural.height()) / 2, width, natural.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::Role::faintFill, palette));
    // A radius of half the height makes both ends semicircular.
    const qreal radius = capsule.height() / 2.0;
    painter.drawRoundedRect(QRectF(capsule), radius, radius);

    const QRect iconRect(capsule.left() + horizontalPadding, capsule.center().y() - iconSize / 2 + 0, iconSize,
                         iconSize);
    painter.drawPixmap(iconRect, IconCache::pixmap(symbol, color, iconSize, dpr));

    // QRect::right() is left + width - 1, hence the +1 here and in the text width below.
    const int textLeft = iconRect.right() + 1 + iconSpacing;
    const QRect textRect(textLeft, capsule.top(), capsule.right() + 1 - horizontalPadding - textLeft, capsule.height());
    // ShrinkingLabel::fit picks the font and text that fit this width, never scaling the font
    // below minimumScale.
    const ShrinkingLabel::Fit fitted = ShrinkingLabel::fit(badgeFont(), text, textRect.width(), minimumScale);
    painter.setFont(fitted.font);
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted.text);
    painter.restore();
}

QSize StatusBadge::sizeHint() const { return naturalSize(m_text); }

QSize StatusBadge::minimumSizeHint() const
{
    const QSize natural = naturalSize(m_text);
    // The minimum width leaves room for the paddings, the icon, the gap and 12 px of text: 16 + 11
    // + 4 + 12 = 43 px, at the natural height.
    return {horizontalPadding * 2 + iconSize + iconSpacing + 12, natural.height()};
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_text, m_symbol, Theme::color(m_color, palette()), palette(), devicePixelRatioF());
}
