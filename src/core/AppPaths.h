#pragma once

#include <QString>

// Where the application's own files are: the same layout in the build tree
// and when installed (bin/, libexec/velmora/, share/velmora/).
namespace AppPaths {

// The folder of the running executable.
QString executableDirectory();
// The helper folder holding the stand-in tools (libexec/velmora beside bin/).
// VELMORA_HELPER_DIR overrides it.
QString helperDirectory();
// The application's resource folder (share/velmora beside bin/).
QString resourceDirectory();

} // namespace AppPaths
