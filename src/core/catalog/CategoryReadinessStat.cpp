/*
 * Hashes a readiness stat by its category and summary, the fields its equality compares.
 */
#include "core/catalog/CategoryReadinessStat.h"

#include <QHash>

size_t qHash(const CategoryReadinessStat &stat, size_t seed)
{
    return qHashMulti(seed, stat.category, stat.summary);
}
