#pragma once

#include <QList>
#include <QString>
#include <optional>

// The conversion browser's kind filter. Its raw value of the multi-stage case
// is "multiStage", unlike the catalog's "multi-stage"; the two never mix.
enum class ConversionKindFilter { all, direct, multiStage, same };

QString rawValue(ConversionKindFilter filter);
// Exactly one of the raw values; none for any other text.
std::optional<ConversionKindFilter> conversionKindFilterFromRaw(const QString &raw);
// Every case, in declaration order.
const QList<ConversionKindFilter> &allConversionKindFilters();
