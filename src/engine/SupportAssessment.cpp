/*
 * Judges whether a conversion can run by walking its route one hop at a time and asking the engine
 * for a plan for each lowercased hop, given the installed tools. Hops with no plan are collected
 * as unsupported. The requirements of the hops that do have a plan are merged so that each tool ID
 * appears once, keeping the reason from its first occurrence along the route.
 */
#include "engine/SupportAssessment.h"

#include "engine/ConversionEngine.h"

namespace ConversionEngine {

ConversionSupportAssessment supportAssessment(const Conversion &conversion, const QSet<QString> &installedTools)
{
    ConversionSupportAssessment assessment;
    QSet<QString> seen;
    const QStringList &route = conversion.route;
    // Testing i + 1 < size keeps both ends of each pair in range, so a route of zero or one
    // entries yields an empty assessment.
    for (qsizetype i = 0; i + 1 < route.size(); ++i) {
        const QString from = route[i].toLower();
        const QString to = route[i + 1].toLower();
        const std::optional<StepPlan> stepPlan = plan(from, to, installedTools);
        if (!stepPlan) {
            assessment.unsupportedSteps.append(UnsupportedConversionStep{from, to});
            continue;
        }
        for (const StepToolRequirement &requirement : stepPlan->requirements()) {
            if (seen.contains(requirement.toolID))
                continue;
            seen.insert(requirement.toolID);
            assessment.requirements.append(ConversionToolRequirement{EngineTool::lookup(requirement.toolID), requirement.reason});
        }
    }
    return assessment;
}

} // namespace ConversionEngine
