/*
 * Hashes a readiness summary over all five counts, the same fields its defaulted equality
 * compares.
 */
#include "core/catalog/CatalogReadinessSummary.h"

#include <QHash>

size_t qHash(const CatalogReadinessSummary &s, size_t seed)
{
    return qHashMulti(seed, s.total, s.ready, s.missingEngine, s.unsupported, s.builtIn);
}
