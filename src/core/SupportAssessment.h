#pragma once

#include "core/EngineTool.h"
#include "core/catalog/Conversion.h"

#include <QList>
#include <QSet>
#include <QString>

// For one conversion: the tools its route needs (one per tool id, in the
// order the hops first name them) and the hops nothing can perform.
struct ConversionSupportAssessment {
    QList<ConversionToolRequirement> requirements;
    QList<UnsupportedConversionStep> unsupportedSteps;

    bool operator==(const ConversionSupportAssessment &) const = default;
};

namespace ConversionEngine {

// Plans every hop of the conversion's route (lower-cased) against the tools
// that count as working. Lists every tool the route needs, working or not.
// Pure: touches no file and starts no process.
ConversionSupportAssessment supportAssessment(const Conversion &conversion, const QSet<QString> &installedTools);

} // namespace ConversionEngine
