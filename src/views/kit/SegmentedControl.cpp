/*
 * A row of titled segments, one selected, drawn over a rounded track. segmentRect() is the
 * geometry shared by painting and hit testing: paintEvent draws the track, separators, the
 * selected thumb, the focus ring and the titles from it, and segmentAt() maps mouse positions back
 * to indexes. Clicks and the Left and Right keys go through pick(), which selects and emits
 * activated; setCurrentIndex() selects without emitting. Each change of selection refreshes the
 * accessible description to the selected title.
 */
#include "views/kit/SegmentedControl.h"

#include "views/kit/Theme.h"
#include "views/kit/VelmoraStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numeric>

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_titles(titles)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setFont(Theme::font(Theme::TextStyle::callout));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateAccessibleDescription();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // Out-of-range indexes and the current one are ignored, and no activated signal is sent from
    // here.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    updateAccessibleDescription();
    update();
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (count() == 0 || index < 0 || index >= count())
        return {};
    // Each segment gets its title's width (as drawn when selected) plus an
    // equal share of the room left, so a long title is not cut while short
    // ones have space to spare.
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const QList<int> widths = titleWidths();
    const int total = std::accumulate(widths.cbegin(), widths.cend(), 0);
    int left = inner.left();
    if (total > inner.width()) {
        // Not enough room for the titles: equal segments.
        left = inner.left() + inner.width() * index / count();
        const int right = inner.left() + inner.width() * (index + 1) / count();
        return QRect(left, inner.top(), right - left, inner.height());
    }
    // Room 200 for titles 40, 60 and 50 leaves 50, a share of about 16.7 each; segment 1 starts at
    // 56.7, rounded to 57, and ends at 133.
    const double share = double(inner.width() - total) / count();
    double position = inner.left();
    for (int i = 0; i < index; ++i)
        position += widths.at(i) + share;
    const int start = int(std::lround(position));
    // The last segment ends at the inner right edge, so rounding never leaves a gap at the end.
    const int end = index + 1 == count() ? inner.right() + 1 : int(std::lround(position + widths.at(index) + share));
    return QRect(start, inner.top(), end - start, inner.height());
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &title : m_titles)
        widest = qMax(widest, metrics.horizontalAdvance(title));
    // Every segment as wide as the widest title plus 24, plus 4 for the border.
    return {(widest + 24) * qMax(1, count()) + 4, metrics.height() + 12};
}

QList<int> SegmentedControl::titleWidths() const
{
    QFont bold = font();
    // Measured in the selected weight, so a title still fits when it turns DemiBold.
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    QList<int> widths;
    for (const QString &title : m_titles)
        widths.append(metrics.horizontalAdvance(title));
    return widths;
}

int SegmentedControl::fittingWidth() const
{
    // As segmentRect() lays them out, with room either side of each title for
    // its elision margin and the selection's edge.
    const QList<int> widths = titleWidths();
    // Starts from 4 for the border on both sides and adds 16 per title.
    return std::accumulate(widths.cbegin(), widths.cend(), 4) + 16 * int(widths.size());
}

QSize SegmentedControl::minimumSizeHint() const
{
    return {count() * 24, QFontMetrics(font()).height() + 12};
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool dark = Theme::isDark(pal);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Track.
    painter.setPen(QPen(Theme::color(Theme::Role::cardStroke, pal), 1));
    painter.setBrush(Theme::color(Theme::Role::faintFill, pal));
    painter.drawRoundedRect(outer, 7, 7);

    // Separators between unselected neighbours.
    painter.setPen(QPen(Theme::color(Theme::Role::separator, pal), 1));
    for (int i = 1; i < count(); ++i) {
        if (i == m_current || i - 1 == m_current)
            continue;
        const QRect r = segmentRect(i);
        painter.drawLine(QPointF(r.left() + 0.5, r.top() + 5), QPointF(r.left() + 0.5, r.bottom() - 4));
    }

    // Selected thumb.
    if (m_current >= 0 && m_current < count()) {
        const QRectF thumb = QRectF(segmentRect(m_current)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor shadow(0, 0, 0, dark ? 90 : 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        // The shadow is the thumb shifted 0.7 pixels down, drawn first so the thumb covers all but
        // its lower edge.
        painter.drawRoundedRect(thumb.translated(0, 0.7), 5.5, 5.5);
        painter.setBrush(dark ? QColor(92, 92, 98) : QColor(255, 255, 255));
        painter.drawRoundedRect(thumb, 5.5, 5.5);
    }

    // Focus ring.
    if (VelmoraStyle::showsFocus(this)) {
        QColor ring = Theme::color(Theme::Role::accent, pal);
        ring.setAlphaF(0.55f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }

    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        QFont f = font();
        if (i == m_current)
            f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        QColor text = Theme::color(Theme::Role::primaryText, pal);
        if (!isEnabled())
            text = Theme::color(Theme::Role::tertiaryText, pal);
        else if (i != m_current && i != m_hovered)
            text = Theme::color(Theme::Role::secondaryText, pal);
        painter.setPen(text);
        // Titles are cut at the end to leave 4 pixels on each side inside the segment.
        const QString elided = QFontMetrics(f).elidedText(m_titles.at(i), Qt::ElideRight, r.width() - 8);
        painter.drawText(r, Qt::AlignCenter, elided);
    }
}

int SegmentedControl::segmentAt(const QPoint &position) const
{
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).adjusted(-2, -2, 2, 2).contains(position))
            return i;
    return -1;
}

void SegmentedControl::pick(int index)
{
    if (index < 0 || index >= count())
        return;
    // Picking the selected segment again still emits activated, but skips the repaint.
    const bool changed = index != m_current;
    m_current = index;
    updateAccessibleDescription();
    if (changed)
        update();
    emit activated(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pick(segmentAt(event->position().toPoint()));
}

void SegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    // Moves arrive without a pressed button because mouse tracking is on; a repaint happens only
    // when the hovered segment changes.
    const int hovered = segmentAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void SegmentedControl::leaveEvent(QEvent *event)
{
    // Clears the hover so no segment stays highlighted after the pointer leaves.
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // At either end the key is taken without moving; with a current index of -1, Right picks
        // the first segment.
        if (m_current > 0)
            pick(m_current - 1);
        return;
    case Qt::Key_Right:
        if (m_current + 1 < count())
            pick(m_current + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::updateAccessibleDescription()
{
    // An index outside the titles gives an empty description.
    setAccessibleDescription(m_titles.value(m_current));
}
