#pragma once

#include <QByteArray>

#include <ctime>
#include <optional>

// Walks a folder tree through descriptors, one name at a time: names are
// bytes (whatever their encoding), the depth is not limited by PATH_MAX, only
// one folder is open at any moment and no symbolic link is ever followed.
// What an archive or an engine left in a temporary folder is handled this way,
// so that no name it chose can keep an item from being cleaned or removed.
namespace FolderTree {

// Removes the item at `path`: a folder with everything in it, or a single
// file, link or special file. True when nothing is left there.
bool remove(const QByteArray &path);

// Removes every entry below `folder` that is neither a regular file nor a
// folder (symbolic links above all, also devices, pipes and sockets) and gives
// the owner full access to every folder, so that nothing later reaches outside
// through a link and everything can be removed.
void keepOnlyFilesAndFolders(const QByteArray &folder);

// The sizes of the regular files below `folder` added up (each name once, so
// hard links count for every name).
quint64 fileBytes(const QByteArray &folder);

// The latest modification time of the item at `path` and, for a folder, of
// everything below it; none when the item cannot be read.
std::optional<timespec> latestModification(const QByteArray &path);

} // namespace FolderTree
