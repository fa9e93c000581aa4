#pragma once

#include <QStringList>

// What every engine sandbox holds, whatever runs in it: the system's
// programs and libraries, the settings engines read, the devices they open,
// and no network. The start-up check of bubblewrap starts this same layout,
// so that a machine where it cannot be made is found before any engine runs.
namespace SandboxLayout {

// Top-level folders of the system that the sandbox shows as they are on the
// machine: real folders read-only, links (merged /usr) as the same links.
const QStringList &systemFolders();

// bubblewrap's arguments for that layout, before the engine's own folders.
QStringList baseArguments();

} // namespace SandboxLayout
