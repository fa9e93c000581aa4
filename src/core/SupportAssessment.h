#pragma once

#include "core/EngineTool.h"
#include "core/catalog/Conversion.h"

#include <QList>
#include <QSet>
#include <QString>

// Whether a conversion can run here: the tools its route needs (each once, in
// route order) and the hops that nothing can perform.
struct ConversionSupportAssessment {
    QList<ConversionToolRequirement> requirements;
    QList<UnsupportedConversionStep> unsupportedSteps;

    bool operator==(const ConversionSupportAssessment &) const = default;
};

namespace ConversionEngine {

// Plans each hop against the tools that work now. A missing tool still appears
// among the requirements: comparing them with the working tools is the
// caller's readiness. Starts nothing and reads no file.
ConversionSupportAssessment supportAssessment(const Conversion &conversion, const QSet<QString> &installedTools);

} // namespace ConversionEngine
