/*
 * Draws text that fits a width by cutting from its middle. paintEvent asks elided() for the string
 * to show and draws it on one line, or wrapped through drawWrapped, which breaks lines as
 * lineCount counts them. heightForWidth uses lineCount to ask for as many lines as the text needs,
 * up to the maximum. Each setter refreshes geometry and paint as needed.
 */
#include "views/kit/ElidedLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace {

// Number of lines `text` takes when wrapped into `width`.
int lineCount(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks at word boundaries where it can and inside a word that alone is too wide, so long
    // words still wrap into `width`.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Draws `text` wrapped into `rect` the same way lineCount() counts it.
void drawWrapped(QPainter &painter, const QRect &rect, const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, rect.topLeft());
}

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QWidget(parent), m_font(Theme::font(Theme::TextStyle::body))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    // Setting the same text again is a no-op, so repeated updates cause no relayout.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The tooltip carries the full text, so a cut-out middle can still be read.
    setToolTip(text);
    updateGeometry();
    update();
}

void ElidedLabel::setTextFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
    update();
}

void ElidedLabel::setColorRole(Theme::Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void ElidedLabel::setMaximumLines(int lines)
{
    // Zero and negative counts are raised to one line.
    m_maximumLines = qMax(1, lines);
    updateGeometry();
    update();
}

QString ElidedLabel::elided(const QString &text, const QFont &font, int width, int lines)
{
    if (width <= 0)
        return {};
    const QFontMetrics metrics(font);
    if (lines <= 1)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    // Text that wraps within the allowed lines is shown whole.
    if (lineCount(text, font, width) <= lines)
        return text;
    // Keep as much of both ends as still fits the lines.
    int low = 0;
    int high = int(text.size());
    QString best = QStringLiteral("…");
    while (low <= high) {
        // Binary search over how many characters to keep, with the odd one going to the head: keep
        // 7 shows 4 at the start and 3 at the end around the ellipsis. A fit moves the search up
        // and a miss down; `best` holds the longest fit, or the ellipsis alone.
        const int keep = (low + high) / 2;
        const int head = (keep + 1) / 2;
        const int tail = keep / 2;
        const QString candidate = text.left(head) + QStringLiteral("…") + text.right(tail);
        if (lineCount(candidate, font, width) <= lines) {
            best = candidate;
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(m_font);
    // Clamped to 1...maximumLines, so even empty text reserves one line and long text stops at the
    // maximum.
    const int lines = qBound(1, lineCount(m_text, m_font, width), m_maximumLines);
    return metrics.lineSpacing() * lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // Asks for the whole text on one line, but never more than 400 pixels wide.
    return {qMin(metrics.horizontalAdvance(m_text) + 1, 400), metrics.lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {20, QFontMetrics(m_font).lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    // A disabled label uses the tertiary text role whatever role was set.
    painter.setPen(Theme::color(isEnabled() ? m_role : Theme::Role::tertiaryText, palette()));
    const QString shown = elided(m_text, m_font, width(), m_maximumLines);
    if (m_maximumLines <= 1)
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    else
        drawWrapped(painter, rect(), shown, m_font);
}
