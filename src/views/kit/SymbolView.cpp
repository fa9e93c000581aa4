/*
 * Shows an IconCache symbol at a fixed size, centred in a box at least as wide as the symbol. A
 * disabled view draws it in the tertiary text colour.
 */
#include "views/kit/SymbolView.h"

#include "views/kit/IconCache.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, Theme::Role role, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_role(role), m_size(size), m_boxWidth(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColorRole(Theme::Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void SymbolView::setBoxWidth(int width)
{
    m_boxWidth = width;
    // The box can only widen the view, since sizeHint takes the larger of the box width and the
    // symbol size; a width below the size changes nothing.
    setFixedSize(sizeHint());
}

QSize SymbolView::sizeHint() const { return {qMax(m_boxWidth, m_size), m_size}; }

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = Theme::color(isEnabled() ? m_role : Theme::Role::tertiaryText, palette());
    // Requested at the widget's device pixel ratio, so the pixmap matches the screen's pixel
    // density.
    const QPixmap pixmap = IconCache::pixmap(m_symbol, color, m_size, devicePixelRatioF());
    const QRect target((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    painter.drawPixmap(target, pixmap);
}
