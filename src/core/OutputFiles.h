#pragma once

#include <QString>

// Clearing the way for an output that a step replaces, and putting a finished
// output in place without replacing anything.
namespace OutputFiles {

// Removes the file or folder at `path` when there is one. Throws PlatformError
// when it cannot be removed.
void removeExisting(const QString &path);

// A new hidden name in `folder` (".Velmora-<UUID>.<extension>") under which
// an output is written before it is moved to its own name. Creates nothing.
QString stagingPath(const QString &folder, const QString &extension);

// Renames `source` to `destination` in the same folder unless something
// exists there, in one step, so that two processes cannot both take a name.
// False when the destination exists; throws PlatformError for other failures.
bool moveWithoutReplacing(const QString &source, const QString &destination);

} // namespace OutputFiles
