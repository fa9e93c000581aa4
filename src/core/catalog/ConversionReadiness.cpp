/*
 * Turns a readiness value into a short label, and hashes it over the same four fields that the
 * defaulted equality compares.
 */
#include "core/catalog/ConversionReadiness.h"

#include <QHash>

QString ConversionReadiness::label() const
{
    // Unsupported steps win, even when engines are missing.
    if (unsupportedStepCount > 0)
        return QStringLiteral("Unsupported");
    if (missingToolCount <= 0)
        return builtIn ? QStringLiteral("Built-in") : QStringLiteral("Ready");
    if (missingToolCount == 1)
        return QStringLiteral("Needs 1 engine");
    return QStringLiteral("Needs %1 engines").arg(missingToolCount);
}

size_t qHash(const ConversionReadiness &r, size_t seed)
{
    return qHashMulti(seed, r.isReady, r.missingToolCount, r.unsupportedStepCount, r.builtIn);
}
