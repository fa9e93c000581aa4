#pragma once

#include "app/UserInteraction.h"

#include <functional>

class QWidget;

// The model's desktop seams filled by the window: Qt's file dialog for open
// panels, message boxes for alerts, the clipboard, the user's programs for
// links, and the file manager for showing converted files.
namespace DesktopInteraction {

// `window` gives the widget that panels and alerts belong to (the main
// window once it exists; none before).
UserInteraction make(std::function<QWidget *()> window);

// One alert as a message box; the index of the button pressed, -1 otherwise.
int runAlert(const AlertRequest &request, QWidget *parent);

} // namespace DesktopInteraction
