/*
 * Hashes a format over the three fields its equality compares.
 */
#include "core/catalog/SupportedFormat.h"

#include <QHash>

size_t qHash(const SupportedFormat &format, size_t seed)
{
    return qHashMulti(seed, format.id, format.ext, format.categories);
}
