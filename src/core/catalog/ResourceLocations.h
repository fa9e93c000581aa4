#pragma once

#include <QString>
#include <optional>

// The folders in which the application's resources are looked up. On Linux the
// main resources folder is share/velmora beside bin/, the application's own
// folder is the folder of its executable, and the code's resources folder is
// share/velmora beside the binary that holds this code.
struct ResourceLocations {
    std::optional<QString> mainResourcesFolder;  // absent when it does not exist
    QString mainBundleFolder;
    std::optional<QString> codeResourcesFolder;  // absent when it does not exist

    // The locations of the running program.
    static ResourceLocations standard();
};

// The name of the module's resource bundle folder.
inline constexpr char resourceBundleName[] = "Velmora_Velmora.bundle";
