/*
 * Hashes tool requirements and builds step plans whose requirement list holds each tool id once,
 * keeping the first entry's reason.
 */
#include "core/StepRunner.h"

#include <QHash>
#include <algorithm>

size_t qHash(const StepToolRequirement &requirement, size_t seed)
{
    // Both fields feed the hash, as both take part in operator==.
    return qHashMulti(seed, requirement.toolID, requirement.reason);
}

StepPlan::StepPlan(StepRunner runner, const QList<StepToolRequirement> &requirements)
    : m_runner(std::move(runner))
{
    // A hop names a handful of tools: a linear look beats building a set.
    m_requirements.reserve(requirements.size());
    for (const StepToolRequirement &requirement : requirements) {
        const bool seen = std::any_of(m_requirements.cbegin(), m_requirements.cend(),
                                      [&](const StepToolRequirement &r) { return r.toolID == requirement.toolID; });
        // A duplicate is judged by toolID alone: {magick, A} followed by {magick, B} leaves only
        // {magick, A}.
        if (!seen)
            m_requirements.append(requirement);
    }
}
