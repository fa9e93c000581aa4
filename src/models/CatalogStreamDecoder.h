#pragma once

#include "models/ConversionCatalog.h"

#include <QByteArray>
#include <optional>

// The fast path of catalog decoding: reads the JSON stream straight into the
// records without building a document. It accepts only data that the strict
// decoder accepts too, and gives none at the first thing it does not expect;
// the strict decoder then decides, with its precise error.
namespace CatalogStreamDecoder {

std::optional<ConversionCatalog> decode(const QByteArray &data);

} // namespace CatalogStreamDecoder
