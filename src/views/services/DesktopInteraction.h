#pragma once

#include "app/UserInteraction.h"

#include <functional>

class QUrl;

class QWidget;

// The model's desktop seams filled by the window: Qt's file dialog for open
// panels, message boxes for alerts, the clipboard, the user's programs for
// links, and the file manager for showing converted files.
namespace DesktopInteraction {

// `window` gives the widget that panels and alerts belong to (the main
// window once it exists; none before).
UserInteraction make(std::function<QWidget *()> window);

// Hands `url` to the user's programs, unless nothing here can open it: a
// macOS settings pane (there are none on Linux) or a file that does not
// exist. The desktop would pass either to some unrelated program, a browser
// on a blank tab. False when nothing was opened.
bool openUrl(const QUrl &url);

// One alert as a message box; the index of the button pressed, -1 otherwise.
int runAlert(const AlertRequest &request, QWidget *parent);

} // namespace DesktopInteraction
