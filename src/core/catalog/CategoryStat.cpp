/*
 * Hashes a category stat over all three fields, consistent with its defaulted equality.
 */
#include "core/catalog/CategoryStat.h"

#include <QHash>

size_t qHash(const CategoryStat &stat, size_t seed)
{
    return qHashMulti(seed, stat.category, stat.conversionCount, stat.formatCount);
}
