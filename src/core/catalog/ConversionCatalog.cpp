/*
 * Keeps one shared empty catalog, built on first use as a function-local static.
 */
#include "core/catalog/ConversionCatalog.h"

const ConversionCatalog &ConversionCatalog::empty()
{
    static const ConversionCatalog catalog;
    return catalog;
}
