/*
 * Hashes an EnginePrompt from the fields its defaulted equality compares, mixing in the list size
 * first, so equal prompts always hash equal.
 */
#include "app/EnginePrompt.h"

#include <QHashFunctions>

size_t qHash(const EnginePrompt &prompt, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, prompt.id);
    seed = combine(seed, prompt.toolIDs.size());
    for (const QString &id : prompt.toolIDs)
        seed = combine(seed, id);
    seed = combine(seed, prompt.purpose);
    seed = combine(seed, prompt.readyCount);
    return combine(seed, prompt.totalCount);
}
