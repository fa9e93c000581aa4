/*
 * Draws a push button itself instead of using the style. It has an accent rounded fill, an
 * optional symbol before the text, and the text elided to fit. The `large` flag picks the font,
 * padding and corner radius. sizeHint() and paintEvent() measure the text the same way: "&&"
 * counts as one "&", and the symbol adds iconSide() plus 6. VelmoraStyle::showsFocus decides when
 * the focus ring is drawn.
 */
#include "views/shared/PrimaryButton.h"

#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"
#include "views/kit/VelmoraStyle.h"

#include <QPainter>
#include <QtMath>
#include <QStyleOptionButton>

namespace {

// The gap between the symbol and the text, used both when sizing and when painting.
constexpr int iconSpacing = 6;

} // namespace

PrimaryButton::PrimaryButton(bool large, QWidget *parent) : QPushButton(parent), m_large(large)
{
    // The button does not become a dialog's default just by taking focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFont(large ? Theme::font(Theme::TextStyle::body, QFont::DemiBold)
                  : Theme::font(Theme::TextStyle::callout, QFont::DemiBold));
    // Maximum policy: the button may shrink below its hint, and then eliding takes over, but it
    // never grows wider than its text needs.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PrimaryButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    // The size hint depends on the symbol, so the layout is asked to measure again.
    updateGeometry();
    update();
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Horizontal and vertical padding per side: 16 by 9 for large buttons, 11 by 5 for small ones.
    const int horizontal = m_large ? 16 : 11;
    const int vertical = m_large ? 9 : 5;
    // Text as shown: "&&" stands for one ampersand.
    QString shown = text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // Rounded up, and a pixel to spare: eliding measures in fractions.
    int width = qCeil(QFontMetricsF(font()).horizontalAdvance(shown)) + 1 + horizontal * 2;
    if (!m_symbol.isEmpty())
        width += iconSide() + iconSpacing;
    return {width, qMax(metrics.height(), iconSide()) + vertical * 2};
}

// The minimum width is twice the height, so squeezing leaves room for an elided stub.
QSize PrimaryButton::minimumSizeHint() const { return {sizeHint().height() * 2, sizeHint().height()}; }

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    if (isDown())
        painter.setOpacity(0.78);

    const qreal radius = m_large ? 9 : 6;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(enabled ? Theme::Role::accent : Theme::Role::disabledFill, pal));
    painter.drawRoundedRect(shape, radius, radius);

    if (VelmoraStyle::showsFocus(this)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring is 2 wide at half-alpha accent, inset 1 so that it lies on the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        if (enabled) {
            painter.setPen(QPen(QColor(255, 255, 255, 140), 1));
            // The thin white line sits inside the ring, with radius reduced by 2 to follow its
            // curve. It is left out when the button is disabled, since the fill is then not the
            // accent.
            painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
        }
    }

    const QColor ink = Theme::color(enabled ? Theme::Role::onAccent : Theme::Role::secondaryText, pal);
    QString shown = text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QFontMetrics metrics(font());
    const int horizontal = m_large ? 16 : 11;
    const int available = width() - horizontal * 2 - (m_symbol.isEmpty() ? 0 : iconSide() + iconSpacing);
    // The width is clamped at 0 so that a very narrow button elides to nothing instead of passing
    // a negative width.
    const QString elided = metrics.elidedText(shown, Qt::ElideRight, qMax(0, available));
    const int contentWidth =
        metrics.horizontalAdvance(elided) + (m_symbol.isEmpty() ? 0 : iconSide() + iconSpacing);
    // The symbol and the elided text are centred together as one block.
    int x = (width() - contentWidth) / 2;
    if (!m_symbol.isEmpty()) {
        const QRect iconRect(x, (height() - iconSide()) / 2, iconSide(), iconSide());
        painter.drawPixmap(iconRect, IconCache::pixmap(m_symbol, ink, iconSide(), devicePixelRatioF()));
        x += iconSide() + iconSpacing;
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     elided);
}
