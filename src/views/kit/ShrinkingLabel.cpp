/*
 * Draws one line of text that fits its width by trying smaller font sizes before it elides.
 * Setters that change the text or the font also call updateGeometry, because sizeHint depends on
 * them. The static fit does the work for both paintEvent and fitsWhole, so what is drawn and what
 * fitsWhole reports are computed the same way.
 */
#include "views/kit/ShrinkingLabel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

ShrinkingLabel::ShrinkingLabel(QWidget *parent) : QWidget(parent), m_font(Theme::font(Theme::TextStyle::body))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShrinkingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ShrinkingLabel::setTextFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
    update();
}

void ShrinkingLabel::setColorRole(Theme::Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void ShrinkingLabel::setMinimumScale(qreal scale)
{
    // Clamped to 0.1...1.0. At 1.0 the font never shrinks and a long text is only elided.
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

void ShrinkingLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

ShrinkingLabel::Fit ShrinkingLabel::fit(const QFont &font, const QString &text, int width, qreal minimumScale)
{
    // A font set in pixels steps down 1 px at a time, and one set in points steps down 0.5 pt. The
    // 0.01 slack on the lower bound lets a size exactly at the minimum still be tried. For
    // example, 13 px at scale 0.8 tries 13, 12 and 11 px and stops before 10, which is below 10.4.
    const qreal full = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const bool pixels = font.pixelSize() > 0;
    QFont candidate = font;
    // Whole pixels: fonts in pixel sizes cannot take fractions.
    for (qreal size = full; size >= full * minimumScale - 0.01; size -= pixels ? 1.0 : 0.5) {
        if (pixels)
            candidate.setPixelSize(qMax(1, qRound(size)));
        else
            candidate.setPointSizeF(size);
        if (QFontMetrics(candidate).horizontalAdvance(text) <= width)
            return {candidate, text};
    }
    // Smallest allowed size, elided.
    if (pixels)
        candidate.setPixelSize(qMax(1, int(std::ceil(full * minimumScale))));
    else
        candidate.setPointSizeF(full * minimumScale);
    // Reached when no size fits: the text is elided at the smallest allowed size, rounded up for
    // pixel fonts, so the 13 px, 0.8 example ends at ceil(10.4) = 11 px.
    return {candidate, QFontMetrics(candidate).elidedText(text, Qt::ElideRight, width)};
}

QSize ShrinkingLabel::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    // A zero width lets a layout squeeze the label as far as it likes; paintEvent then shrinks and
    // elides to whatever room is left.
    return {0, QFontMetrics(m_font).height()};
}

void ShrinkingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Fit fitted = fit(m_font, m_text, width(), m_minimumScale);
    painter.setFont(fitted.font);
    painter.setPen(Theme::color(isEnabled() ? m_role : Theme::Role::tertiaryText, palette()));
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, fitted.text);
}
