/*
 * Draws a rounded track and, on top of it, either a fill proportional to the value or, when there
 * is no value, a sliding segment driven by a 30 ms timer. The timer runs only while the bar is
 * both indeterminate and visible. setValue, showEvent and hideEvent each keep that rule by calling
 * updateTimer.
 */
#include "views/kit/ThinProgressBar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

ThinProgressBar::ThinProgressBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % 120;
        update();
    });
}

void ThinProgressBar::setValue(std::optional<double> fraction)
{
    // A NaN or infinite fraction counts as 0. The value is then clamped into 0...1 before the
    // comparison, so 1.5 and 1.0 count as the same value.
    if (fraction && !std::isfinite(*fraction))
        fraction = 0.0;
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == m_value)
        return;
    m_value = fraction;
    updateTimer();
    update();
}

void ThinProgressBar::setTint(Theme::Role role)
{
    if (role == m_tint)
        return;
    m_tint = role;
    update();
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 6 px widget gives a 5 px track with a 2.5 px corner radius, half a pixel clear of each
    // edge.
    const QRectF track = QRectF(rect()).adjusted(0, 0.5, 0, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::Role::disabledFill, palette()));
    painter.drawRoundedRect(track, radius, radius);

    painter.setBrush(Theme::color(m_tint, palette()));
    if (m_value) {
        // A value of 0 leaves only the empty track.
        if (*m_value <= 0)
            return;
        QRectF fill = track;
        // The fill is at least as wide as the track is tall, so a small fraction shows as a dot: 1
        // % of a 120 px track is 1.2 px, which is raised to 5.
        fill.setWidth(qMax(track.height(), track.width() * *m_value));
        painter.drawRoundedRect(fill, radius, radius);
    } else {
        // A third of the track travelling back and forth.
        const qreal segment = track.width() / 3;
        // Phase 0...119 makes t rise from 0 to 1 and fall back, and smoothstep eases it. Each
        // sweep takes 60 ticks, or 1.8 s. Phase 30 or 90 puts the segment in the middle.
        const qreal t = m_phase < 60 ? m_phase / 60.0 : (120 - m_phase) / 60.0;
        const qreal eased = t * t * (3 - 2 * t);
        QRectF fill(track.left() + (track.width() - segment) * eased, track.top(), segment, track.height());
        painter.drawRoundedRect(fill, radius, radius);
    }
}

void ThinProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void ThinProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ThinProgressBar::updateTimer()
{
    if (!m_value && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}
