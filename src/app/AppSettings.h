#pragma once

#include "app/OutputLocationPreference.h"

#include <QHash>
#include <QString>

// The preferences kept across launches.
struct AppSettings {
    OutputLocationPreference outputLocationPreference = OutputLocationPreference::sourceFolder;
    // A plain file-system path; empty when none was chosen.
    QString defaultOutputDirectoryPath;
    // Tool id -> the executable the user chose for it.
    QHash<QString, QString> enginePathOverrides;

    bool operator==(const AppSettings &) const = default;
};
