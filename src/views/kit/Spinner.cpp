/*
 * Animates a ring of twelve spokes whose opacity trails behind one leading spoke. A timer runs
 * only between show and hide, advancing the frame every 80 ms and repainting. paintFrame is static
 * so other painters can draw the same frame.
 */
#include "views/kit/Spinner.h"

#include "views/kit/Theme.h"

#include <QPainter>
#include <QtMath>

Spinner::Spinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    // Clicks fall through to whatever lies under the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % frameCount;
        update();
    });
}

void Spinner::paintFrame(QPainter &painter, const QRectF &rect, const QColor &color, int frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(rect.width(), rect.height());
    const QPointF centre = rect.center();
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.48;
    QPen pen(color, qMax(1.2, side / 9.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < frameCount; ++i) {
        // Age 0 is the leading spoke. At frame 3, spoke 3 has alpha 1, spoke 2 (age 1) gets 0.92,
        // and spoke 4 (age 11) falls to the 0.18 floor.
        const int age = (frameCount + frame - i) % frameCount;
        QColor c = color;
        c.setAlphaF(float(qMax(0.18, 1.0 - age / qreal(frameCount))));
        pen.setColor(c);
        painter.setPen(pen);
        // Spoke 0 points straight up and the rest follow clockwise in 30° steps. The outer end is
        // pulled in by half the pen width so the round cap stays inside the rect.
        const qreal angle = qDegreesToRadians(i * 360.0 / frameCount - 90);
        const QPointF dir(qCos(angle), qSin(angle));
        painter.drawLine(centre + dir * inner, centre + dir * (outer - pen.widthF() / 2));
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter, rect(), Theme::color(Theme::Role::secondaryText, palette()), m_frame);
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
