/*
 * Draws a checkable button as one row of a chevron, a symbol and a title. The chevron points down
 * while checked and right otherwise, both icons come tinted from IconCache, and a focus ring hugs
 * the icons and title when the style shows focus. Return and Enter are turned into click(), which
 * toggles the checked state; all other keys go to QAbstractButton.
 */
#include "views/kit/DisclosureHeader.h"

#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"
#include "views/kit/VelmoraStyle.h"

#include <QKeyEvent>
#include <QPainter>

DisclosureHeader::DisclosureHeader(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(Theme::TextStyle::subheadline, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize DisclosureHeader::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is the chevron column (12), a gap (6), the symbol (14), a gap (6), the title and 4
    // spare, so a 60-pixel title gives 102; height is the font's plus 6, never under 20.
    return {12 + 6 + 14 + 6 + metrics.horizontalAdvance(text()) + 4, qMax(20, metrics.height() + 6)};
}

void DisclosureHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const qreal dpr = devicePixelRatioF();
    const int midY = height() / 2;
    const QColor secondary = Theme::color(Theme::Role::secondaryText, pal);
    const QColor primary = Theme::color(Theme::Role::primaryText, pal);

    const QPixmap chevron =
        IconCache::pixmap(isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), secondary, 10, dpr);
    // The 10-pixel chevron and the 13-pixel symbol are centred on the middle row of the widget.
    painter.drawPixmap(QRect(1, midY - 5, 10, 10), chevron);
    const QPixmap symbol = IconCache::pixmap(m_symbol, primary, 13, dpr);
    painter.drawPixmap(QRect(18, midY - 7, 13, 13), symbol);

    painter.setFont(font());
    painter.setPen(primary);
    // The title starts at x 38, past the chevron at 1 and the symbol at 18.
    painter.drawText(QRect(38, 0, width() - 38, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());

    if (VelmoraStyle::showsFocus(this)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.55f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        // 42 plus the title's width covers the icons and the text, but the ring never runs past
        // the right edge.
        painter.drawRoundedRect(QRectF(0, 1, qMin(width() - 1, 42 + textWidth), height() - 2), 4, 4);
    }
}

void DisclosureHeader::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
