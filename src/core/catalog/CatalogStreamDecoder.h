#pragma once

#include "core/catalog/ConversionCatalog.h"

#include <QByteArray>
#include <optional>

// The fast path of catalog decoding: a validating SIMD parse, then straight
// into the records. It accepts only data that the strict decoder accepts too,
// and gives none at the first thing it does not expect; the strict decoder
// then decides, with its precise error.
namespace CatalogStreamDecoder {

std::optional<ConversionCatalog> decode(const QByteArray &data);

} // namespace CatalogStreamDecoder
