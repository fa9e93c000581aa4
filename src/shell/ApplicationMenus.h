#pragma once

class AppActions;
class MainWindow;

// The menu bar: Velmora (About, Check for Updates…, Settings…, Quit), File
// (Add Files…, Convert, Clear File List, Close Window), Engines (Set Up
// Engines…, Engine Setup…, What Works on This Mac, Rescan Engines) and Help
// (Velmora Website, Report a Problem…, Privacy Policy, Legal Notices), built
// from the window's shared actions.
namespace ApplicationMenus {

// Quit also works while a sheet is the active window: each sheet the
// window opens carries the Quit action.
void install(MainWindow *window, AppActions *actions);

} // namespace ApplicationMenus
