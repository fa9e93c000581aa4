/*
 * Fills a 1-pixel strip, fixed across and stretching along `orientation`, with the separator
 * colour made opaque.
 */
#include "views/kit/Divider.h"

#include "views/kit/Theme.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), m_orientation(orientation)
{
    if (orientation == Qt::Vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Opaque, so the line looks the same on either neighbour.
    const QColor line = Theme::color(Theme::Role::separator, palette());
    const QColor base = Theme::color(Theme::Role::windowBackground, palette());
    QColor mixed;
    const qreal a = line.alphaF();
    // Blends the separator over the window background by its alpha: a black line at alpha 0.25 on
    // white gives 0.75 grey, drawn fully opaque.
    mixed.setRgbF(float(line.redF() * a + base.redF() * (1 - a)), float(line.greenF() * a + base.greenF() * (1 - a)),
                  float(line.blueF() * a + base.blueF() * (1 - a)));
    painter.fillRect(rect(), mixed);
}
