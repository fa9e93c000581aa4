/*
 * Walks a conversion's route hop by hop and plans each hop against the given tools. It gathers the
 * tools those plans need and the hops no plan covers, and starts nothing.
 */
#include "core/SupportAssessment.h"

#include "core/ConversionEngine.h"

#include <algorithm>

namespace ConversionEngine {

ConversionSupportAssessment supportAssessment(const Conversion &conversion, const QSet<QString> &installedTools)
{
    ConversionSupportAssessment assessment;
    const QStringList &route = conversion.route;
    // Nearly every hop needs one tool.
    assessment.requirements.reserve(std::max<qsizetype>(route.size() - 1, 0));
    // Each adjacent pair is one hop: a route of three formats gives two hops, and an empty or
    // one-format route gives an empty assessment.
    for (qsizetype i = 0; i + 1 < route.size(); ++i) {
        // Planning and the unsupported steps both use the lower-case names.
        const QString from = route[i].toLower();
        const QString to = route[i + 1].toLower();
        const std::optional<StepPlan> stepPlan = plan(from, to, installedTools);
        if (!stepPlan) {
            assessment.unsupportedSteps.append(UnsupportedConversionStep{from, to});
            // An unplannable hop does not end the walk, so every such hop is listed beside the
            // requirements of the hops that can run.
            continue;
        }
        for (const StepToolRequirement &requirement : stepPlan->requirements()) {
            // Routes name a handful of tools: a linear look beats a hash set.
            const bool seen = std::any_of(assessment.requirements.cbegin(), assessment.requirements.cend(),
                                          [&](const ConversionToolRequirement &r) { return r.tool.id == requirement.toolID; });
            // A duplicate is judged by tool id alone, so the reason kept comes from the earliest
            // hop that needs the tool.
            if (seen)
                continue;
            assessment.requirements.append(ConversionToolRequirement{EngineTool::lookup(requirement.toolID), requirement.reason});
        }
    }
    return assessment;
}

} // namespace ConversionEngine
