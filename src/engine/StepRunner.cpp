/*
 * Hashes a tool requirement from its tool ID and reason, and builds a step plan that keeps the
 * runner and only the first requirement listed for each tool ID.
 */
#include "engine/StepRunner.h"

#include <QHash>
#include <QSet>

size_t qHash(const StepToolRequirement &requirement, size_t seed)
{
    return qHashMulti(seed, requirement.toolID, requirement.reason);
}

StepPlan::StepPlan(StepRunner runner, const QList<StepToolRequirement> &requirements)
    : m_runner(std::move(runner))
{
    QSet<QString> seen;
    for (const StepToolRequirement &requirement : requirements) {
        if (seen.contains(requirement.toolID))
            continue;
        seen.insert(requirement.toolID);
        m_requirements.append(requirement);
    }
}
