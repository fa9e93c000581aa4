#pragma once

#include <QString>

// Clearing the way for an output that a step replaces, and putting a finished
// output in place without replacing anything.
namespace OutputFiles {

// Removes the file or folder at `path` when there is one. Throws PlatformError
// when it cannot be removed.
void removeExisting(const QString &path);

// `stem` followed by `tail` ("-converted.pdf", "-converted-2.pdf") as one file
// name that `folder`'s file system can hold: when the whole is longer than
// its limit of bytes (255 on most), the stem is shortened, between two
// characters as the user sees them, and the tail is kept whole.
QString fittedName(const QString &folder, const QString &stem, const QString &tail);

// A new hidden name in `folder` (".Velmora-<UUID>.<extension>") under which
// an output is written before it is moved to its own name. Creates nothing.
QString stagingPath(const QString &folder, const QString &extension);

// Renames `source` to `destination` in the same folder unless something
// exists there, in one step, so that two processes cannot both take a name.
// False when the destination exists; throws PlatformError for other failures.
bool moveWithoutReplacing(const QString &source, const QString &destination);

} // namespace OutputFiles
