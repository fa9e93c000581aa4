#pragma once

#include <QString>

// One shell command of an engine install, with what the user sees for it.
struct InstallStep {
    QString command;  // the install command, or the repair command of a broken tool
    QString label;    // the tool's name; "<name> (repair)" for a repair

    bool operator==(const InstallStep &) const = default;
};
