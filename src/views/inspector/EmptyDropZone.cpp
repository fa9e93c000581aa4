/*
 * A dashed card holding a symbol, a bold title and a wrapping note, centred between two stretches.
 * It emits activated() when a left click is released inside it, and on Space, Return or Enter
 * while it has focus. Its border has three looks. A plain card uses the card stroke at 1. A
 * focused card uses the accent at 1.5. A drop target uses the accent at 2. The drop look wins: the
 * focus handlers change the stroke only while m_targeted is false.
 */
#include "views/inspector/EmptyDropZone.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

EmptyDropZone::EmptyDropZone(QWidget *parent) : CardFrame(parent)
{
    setObjectName(QStringLiteral("emptyDropZone"));
    setAccessibleName(QStringLiteral("Drop files or folders here"));
    setAccessibleDescription(QStringLiteral("Opens the file panel"));
    // Strong focus lets both Tab and a click give the card focus, which keyPressEvent needs before
    // it can activate on a key.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setDashed(true);
    setStroke(Theme::Role::cardStroke, 1);
    setMinimumHeight(120);

    auto *title = new TextLabel(QStringLiteral("Drop files or folders here"), Theme::TextStyle::body);
    title->setTextStyle(Theme::TextStyle::body, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    auto *note = new TextLabel(QStringLiteral("Several at once is fine: each is converted to the format you pick."),
                               Theme::TextStyle::caption, Theme::Role::secondaryText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(new SymbolView(QStringLiteral("tray.and.arrow.down"), Theme::Role::accent, 28), 0,
                      Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch(1);
}

void EmptyDropZone::setDropTargeted(bool targeted)
{
    // A repeated call with the same value returns early and keeps the current stroke. Without
    // this, the accent 1.5 focus border would be replaced by the plain one.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    setStroke(targeted ? Theme::Role::accent : Theme::Role::cardStroke, targeted ? 2 : 1);
}

void EmptyDropZone::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the card. A press that is dragged off the card before release
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
    CardFrame::mouseReleaseEvent(event);
}

void EmptyDropZone::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning here consumes Space, Return and Enter, so CardFrame never sees them.
        emit activated();
        return;
    }
    CardFrame::keyPressEvent(event);
}

void EmptyDropZone::focusInEvent(QFocusEvent *event)
{
    // While a drag targets the card, its accent stroke of width 2 stays. Focus only changes the
    // border of an idle card.
    if (!m_targeted)
        setStroke(Theme::Role::accent, 1.5);
    CardFrame::focusInEvent(event);
}

void EmptyDropZone::focusOutEvent(QFocusEvent *event)
{
    if (!m_targeted)
        setStroke(Theme::Role::cardStroke, 1);
    CardFrame::focusOutEvent(event);
}
