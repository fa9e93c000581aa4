#pragma once

#include <QString>

// Clearing the way for an output that a step replaces.
namespace OutputFiles {

// Removes the file or folder at `path` when there is one. Throws PlatformError
// when it cannot be removed.
void removeExisting(const QString &path);

} // namespace OutputFiles
