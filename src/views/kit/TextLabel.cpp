/*
 * Binds a QLabel's text colour to a theme role by writing the role's colour into the label's own
 * palette. It writes the colour again after any palette change that comes from outside.
 */
#include "views/kit/TextLabel.h"

#include <QEvent>

TextLabel::TextLabel(Theme::TextStyle style, Theme::Role role, QWidget *parent)
    : QLabel(parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(style));
    applyColor();
}

TextLabel::TextLabel(const QString &text, Theme::TextStyle style, Theme::Role role, QWidget *parent)
    : TextLabel(style, role, parent)
{
    setText(text);
}

void TextLabel::setTextStyle(Theme::TextStyle style, std::optional<QFont::Weight> weight)
{
    setFont(Theme::font(style, weight));
}

void TextLabel::setMonospace(Theme::TextStyle style) { setFont(Theme::monospaceFont(style)); }

void TextLabel::setColorRole(Theme::Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    applyColor();
}

void TextLabel::changeEvent(QEvent *event)
{
    // The flag skips the PaletteChange raised by applyColor's own setPalette, which would
    // otherwise call applyColor again.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
    QLabel::changeEvent(event);
}

void TextLabel::applyColor()
{
    m_applying = true;
    QPalette p = palette();
    const QColor color = Theme::color(m_role, p);
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    // Disabled text always takes the tertiary colour, whatever the role.
    p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::color(Theme::Role::tertiaryText, p));
    setPalette(p);
    m_applying = false;
}
