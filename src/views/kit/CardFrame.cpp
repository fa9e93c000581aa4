/*
 * Paints a rounded card: paintEvent fills the widget's rect with the fill role and, when the
 * stroke is visible, outlines it with the stroke role at the stroke width, dashed if asked. Each
 * setter stores its value and schedules a repaint, except that setStroke skips the repaint when
 * nothing changed. paintCard draws the same look onto any painter, always with a 1-pixel
 * cardStroke outline.
 */
#include "views/kit/CardFrame.h"

#include <QPainter>
#include <QPainterPath>

CardFrame::CardFrame(QWidget *parent) : QWidget(parent)
{
    // Keeps style sheets from filling the background, so only paintEvent decides what is drawn.
    setAttribute(Qt::WA_StyledBackground, false);
}

void CardFrame::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CardFrame::setFillRole(Theme::Role role)
{
    m_fill = role;
    update();
}

void CardFrame::setDashed(bool dashed)
{
    m_dashed = dashed;
    update();
}

void CardFrame::setStroke(Theme::Role role, qreal width)
{
    if (m_stroke == role && qFuzzyCompare(m_strokeWidth, width))
        return;
    m_stroke = role;
    m_strokeWidth = width;
    update();
}

void CardFrame::setStrokeVisible(bool visible)
{
    m_strokeVisible = visible;
    update();
}

void CardFrame::paintCard(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                          Theme::Role fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-pixel pen on whole pixels and keeps it inside
    // `rect`.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(Theme::Role::cardStroke, palette), 1));
    painter.setBrush(Theme::color(fill, palette));
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pulling the shape in by half the stroke width keeps the whole pen inside the widget; a
    // 2-pixel stroke shrinks the rect by 1 on each side.
    const qreal inset = m_strokeVisible ? m_strokeWidth / 2.0 : 0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(m_fill, palette()));
    painter.drawRoundedRect(r, m_radius, m_radius);
    if (m_strokeVisible) {
        QPen pen(Theme::color(m_stroke, palette()), m_strokeWidth);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (m_dashed) {
            // 6 on, 4 off, in units of the pen width.
            pen.setDashPattern({6.0 / m_strokeWidth, 4.0 / m_strokeWidth});
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, m_radius, m_radius);
    }
}
