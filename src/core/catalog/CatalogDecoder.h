#pragma once

#include "core/catalog/ConversionCatalog.h"

#include <QByteArray>

// Strict decoding of catalog data: every key of every record is required,
// keys are matched exactly, integers must be integral numbers, flags JSON
// booleans, and a kind must be "direct", "same" or "multi-stage". Keys that are
// not part of the records are ignored.
namespace CatalogDecoder {

// The catalog in file order. Throws CatalogDecodingError (with the position
// of the problem); never returns a partial catalog.
ConversionCatalog decode(const QByteArray &data);

} // namespace CatalogDecoder
