/*
 * Converts the browser's kind filter to and from its raw texts. Parsing searches
 * allConversionKindFilters and matches each case's text exactly.
 */
#include "core/catalog/ConversionKindFilter.h"

QString rawValue(ConversionKindFilter filter)
{
    switch (filter) {
    case ConversionKindFilter::all: return QStringLiteral("all");
    case ConversionKindFilter::direct: return QStringLiteral("direct");
    // Because this text is "multiStage", conversionKindFilterFromRaw("multi-stage") gives none.
    case ConversionKindFilter::multiStage: return QStringLiteral("multiStage");
    case ConversionKindFilter::same: return QStringLiteral("same");
    }
    return {};
}

// The match is case-sensitive, so "All" gives none.
std::optional<ConversionKindFilter> conversionKindFilterFromRaw(const QString &raw)
{
    for (ConversionKindFilter filter : allConversionKindFilters())
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

const QList<ConversionKindFilter> &allConversionKindFilters()
{
    static const QList<ConversionKindFilter> filters = {ConversionKindFilter::all, ConversionKindFilter::direct,
                                                        ConversionKindFilter::multiStage, ConversionKindFilter::same};
    return filters;
}
