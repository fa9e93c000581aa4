/*
 * Maps OutputLocationPreference values to fixed strings and back, lists every value, and hashes a
 * value through its string.
 */
#include "app/OutputLocationPreference.h"

#include <QHashFunctions>

QString rawValue(OutputLocationPreference preference)
{
    switch (preference) {
    case OutputLocationPreference::sourceFolder: return QStringLiteral("sourceFolder");
    case OutputLocationPreference::customFolder: return QStringLiteral("customFolder");
    }
    // Reached only by a value outside the enumerators; the empty result matches no preference when
    // read back.
    return {};
}

std::optional<OutputLocationPreference> outputLocationPreferenceFromRaw(const QString &raw)
{
    // An exact, case-sensitive match, so "SourceFolder" or an empty string gives none.
    for (OutputLocationPreference preference : allOutputLocationPreferences())
        if (rawValue(preference) == raw)
            return preference;
    return std::nullopt;
}

const QList<OutputLocationPreference> &allOutputLocationPreferences()
{
    static const QList<OutputLocationPreference> all = {OutputLocationPreference::sourceFolder,
                                                        OutputLocationPreference::customFolder};
    return all;
}

size_t qHash(OutputLocationPreference preference, size_t seed)
{
    // Hashing through the string keeps equal preferences hashing equal.
    return ::qHash(rawValue(preference), seed);
}
