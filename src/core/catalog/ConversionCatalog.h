#pragma once

#include "core/catalog/CatalogMetadata.h"
#include "core/catalog/Conversion.h"
#include "core/catalog/SupportedFormat.h"

#include <QList>

// The whole catalog, in file order. Never changed after loading.
struct ConversionCatalog {
    CatalogMetadata metadata;
    QList<SupportedFormat> formats;
    QList<Conversion> conversions;

    // Empty texts, zero counts, no formats and no conversions: what callers
    // keep after a failed load.
    static const ConversionCatalog &empty();

    bool operator==(const ConversionCatalog &) const = default;
};
