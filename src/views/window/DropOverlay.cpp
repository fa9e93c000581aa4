/*
 * Paints the drop hint. It dims the whole overlay, then draws a centred panel with a shadow, a
 * symbol, a title and a subtitle. panelRect() sizes the panel from the same fonts and constants
 * paintEvent lays out with, so the text fits the panel. The widget ignores the mouse and starts
 * hidden; its owner shows it and sets its geometry.
 */
#include "views/window/DropOverlay.h"

#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// padding surrounds the content inside the panel; spacing separates symbol, title and subtitle.
constexpr int padding = 32;
constexpr int spacing = 10;
constexpr int symbolSize = 40;

QFont titleFont() { return Theme::font(Theme::TextStyle::title2, QFont::DemiBold); }
QFont subtitleFont() { return Theme::font(Theme::TextStyle::callout); }

} // namespace

DropOverlay::DropOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("dropOverlay"));
    setAccessibleName(title());
    hide();
}

QRect DropOverlay::panelRect() const
{
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int contentWidth =
        qMax(titleMetrics.horizontalAdvance(title()), subtitleMetrics.horizontalAdvance(subtitle()));
    // Example: a title 25 high and a subtitle 17 high give 40 + 10 + 25 + 10 + 17 = 102, so the
    // panel is 166 high with padding.
    const int contentHeight = symbolSize + spacing + titleMetrics.height() + spacing + subtitleMetrics.height();
    const QSize size(contentWidth + padding * 2, contentHeight + padding * 2);
    // In an overlay smaller than the panel the offsets go negative and the panel overflows equally
    // on both sides.
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 0.32 × 255 rounds to an alpha of 82.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.32)));

    const QRect panel = panelRect();
    // Soft shadow: concentric translucent rounded rectangles.
    painter.setPen(Qt::NoPen);
    // Ten rings, i = 20, 18, … 2, drawn outermost first. Alpha grows inward: i = 20 gives 0 and i
    // = 2 gives about 7. The overlapping rings add up toward the panel edge.
    for (int i = 20; i > 0; i -= 2) {
        QColor shadow(0, 0, 0, qRound(255 * 0.33 * 0.09 * (20 - i) / 20.0));
        painter.setBrush(shadow);
        painter.drawRoundedRect(QRectF(panel).adjusted(-i, -i, i, i), 14 + i, 14 + i);
    }
    // The panel fill is drawn last and covers the inside of the shadow rings.
    painter.setBrush(Theme::color(Theme::Role::windowBackground, palette()));
    painter.drawRoundedRect(QRectF(panel), 14, 14);

    int y = panel.top() + padding;
    // Passing the device pixel ratio makes the pixmap match the screen's pixel density.
    const QPixmap symbol = IconCache::pixmap(QStringLiteral("tray.and.arrow.down.fill"),
                                             Theme::color(Theme::Role::accent, palette()), symbolSize,
                                             devicePixelRatioF());
    painter.drawPixmap(QRect(panel.center().x() - symbolSize / 2, y, symbolSize, symbolSize), symbol);
    y += symbolSize + spacing;

    painter.setFont(titleFont());
    painter.setPen(Theme::color(Theme::Role::primaryText, palette()));
    const int titleHeight = QFontMetrics(titleFont()).height();
    painter.drawText(QRect(panel.left(), y, panel.width(), titleHeight), Qt::AlignCenter, title());
    y += titleHeight + spacing;

    painter.setFont(subtitleFont());
    painter.setPen(Theme::color(Theme::Role::secondaryText, palette()));
    painter.drawText(QRect(panel.left(), y, panel.width(), QFontMetrics(subtitleFont()).height()), Qt::AlignCenter,
                     subtitle());
}
