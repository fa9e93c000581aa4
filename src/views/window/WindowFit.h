#pragma once

#include <QMargins>
#include <QSize>

class QRect;

// The main window's sizes for the screen it opens on. Where the screen has
// room these are the designed ones: content at least 1120 by 720, opening
// at 1240 by 800. Where it has not, the window opens within the screen's
// available geometry, its minimum no larger than that, and on a narrow
// screen the sidebar and the inspector narrow too; what still does not fit
// scrolls.
class WindowFit final {
public:
    static constexpr QSize designedMinimum{1120, 720};
    static constexpr QSize designedSize{1240, 800};
    static constexpr int sidebarWidth = 262;
    static constexpr int inspectorWidth = 380;
    static constexpr int compactSidebarWidth = 212;
    static constexpr int compactInspectorWidth = 290;
    // A title bar and borders, assumed until the window manager tells.
    static constexpr QMargins assumedFrame{2, 40, 2, 2};

    struct Sizes {
        QSize minimumContent;  // the panes' frame may not shrink below this
        QSize content;         // the size to open with, below the menu bar
        int sidebarWidth;
        int inspectorWidth;
    };

    // Sizes for `room`: the space the content may take on the screen.
    static Sizes forRoom(const QSize &room);
    // The room on a screen of `available` geometry for a window with this
    // frame and a menu bar this high.
    static QSize room(const QRect &available, const QMargins &frame, int menuBarHeight);
};
