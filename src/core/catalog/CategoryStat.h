#pragma once

#include "core/catalog/ConversionCategory.h"

// A sidebar category with its number of conversions and of distinct
// extensions among their sources and targets. Identified by its category.
struct CategoryStat {
    ConversionCategory category = ConversionCategory::all;
    qint64 conversionCount = 0;
    qint64 formatCount = 0;

    ConversionCategory id() const { return category; }
    bool operator==(const CategoryStat &) const = default;
};

size_t qHash(const CategoryStat &stat, size_t seed = 0);
