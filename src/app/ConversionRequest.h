#pragma once

#include "core/StepContext.h"
#include "core/catalog/Conversion.h"

#include <QSet>
#include <QString>
#include <optional>

// One file of a run, as handed to the conversion core (value copies only).
struct ConversionRequest {
    QString input;                          // absolute path of the source
    Conversion conversion;
    std::optional<QString> outputDirectory; // none: next to the source
    QSet<QString> installedTools;
    ToolPaths toolPaths;
};
