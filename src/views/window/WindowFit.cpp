/*
 * Derives the main window's sizes from the screen room, clamping the minimum and opening sizes to
 * it and using compact pane widths below the designed minimum width.
 */
#include "views/window/WindowFit.h"

#include <QRect>

WindowFit::Sizes WindowFit::forRoom(const QSize &room)
{
    // A room of zero or less becomes 1 by 1; a room of 1000 by 700 is narrow, giving sizes 1000 by
    // 700 and pane widths 212 and 290.
    const QSize usable = room.expandedTo(QSize(1, 1));
    const bool narrow = usable.width() < designedMinimum.width();
    return {designedMinimum.boundedTo(usable), designedSize.boundedTo(usable),
            narrow ? compactSidebarWidth : sidebarWidth, narrow ? compactInspectorWidth : inspectorWidth};
}

QSize WindowFit::room(const QRect &available, const QMargins &frame, int menuBarHeight)
{
    return QSize(available.width() - frame.left() - frame.right(),
                 available.height() - frame.top() - frame.bottom() - menuBarHeight);
}
