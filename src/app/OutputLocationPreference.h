#pragma once

#include <QList>
#include <QString>
#include <optional>

// Where converted files go when no folder was chosen in the window.
enum class OutputLocationPreference { sourceFolder, customFolder };

QString rawValue(OutputLocationPreference preference);
// Exactly one of the raw values; none for any other text (letter case counts).
std::optional<OutputLocationPreference> outputLocationPreferenceFromRaw(const QString &raw);
// Every case, in declaration order.
const QList<OutputLocationPreference> &allOutputLocationPreferences();

size_t qHash(OutputLocationPreference preference, size_t seed = 0);
