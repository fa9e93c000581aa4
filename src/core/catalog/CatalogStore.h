#pragma once

#include "core/catalog/ConversionCatalog.h"
#include "core/catalog/ResourceLocations.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Finds, reads, decodes and validates the catalog file conversions.json.
namespace CatalogStore {

// The catalog of the running program. Throws CatalogError (missing resource,
// repeated ids), PlatformError (the file cannot be read) and
// CatalogDecodingError (malformed data); never returns a partial catalog.
ConversionCatalog load();
// The same over the given locations (the resource bundle is located afresh).
ConversionCatalog load(const ResourceLocations &locations);

// Decodes the whole file and rejects repeated conversion ids, reporting at
// most five of the repeats.
ConversionCatalog decoded(const QByteArray &data);

// The first existing file `name.extension` among the application's own
// resources, then inside the resource bundle; none when there is none.
std::optional<QString> bundledResourceURL(const QString &name, const QString &extension);
std::optional<QString> bundledResourceURL(const QString &name, const QString &extension,
                                          const ResourceLocations &locations);

} // namespace CatalogStore
