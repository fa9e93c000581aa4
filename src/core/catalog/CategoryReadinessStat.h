#pragma once

#include "core/catalog/CatalogReadinessSummary.h"
#include "core/catalog/ConversionCategory.h"

// A sidebar category with the readiness summary of its conversions (for
// `all`, of the whole list). Identified by its category.
struct CategoryReadinessStat {
    ConversionCategory category = ConversionCategory::all;
    CatalogReadinessSummary summary;

    ConversionCategory id() const { return category; }
    bool operator==(const CategoryReadinessStat &) const = default;
};

size_t qHash(const CategoryReadinessStat &stat, size_t seed = 0);
