#pragma once

#include "core/catalog/ResourceLocations.h"

#include <QString>

// Reads the legal notices text (LegalNotices.txt).
namespace LegalNoticeStore {

// The text exactly as read, or "Legal notices could not be loaded." when it
// is missing or not UTF-8 both among the application's resources and in the
// resource bundle. Never fails.
QString load();
// The same over the given locations (the resource bundle is located afresh).
QString load(const ResourceLocations &locations);

} // namespace LegalNoticeStore
