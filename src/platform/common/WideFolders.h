#pragma once

#include <QString>

// The one rule for how far a document reaches beyond itself. A document may
// draw on the files of its own folder (pictures beside it), unless that
// folder is too wide to share: there an engine is shown only the document,
// and our own readers read only the document too.
//
// Too wide are the home folder and everything in its hidden folders (those
// directly in it whose names begin with ".", or the folder such a name links
// to, as when a cache was moved to another disk), every shared temporary
// place (/tmp, /var/tmp, /dev/shm, $TMPDIR, $XDG_RUNTIME_DIR) and every
// folder holding one of those, or holding a folder a hidden name links to. A folder inside a temporary place, or inside the home
// folder but not in a hidden one, is the user's own and is shared. Folders
// are told apart by what they are (device and inode), not by their names: a
// second path, a link or a bind mount to one of them is the same folder.
class WideFolders
{
public:
    // Whether the folder open at `folder` (a descriptor; O_PATH is enough)
    // is too wide to share.
    static bool isTooWide(int folder);
    // The same for the folder at `path` as it is now (links followed); a
    // folder that cannot be opened counts as too wide.
    static bool isTooWide(const QString &path);
    // Whether the folder at `path` is the home folder, a shared temporary
    // place or a folder holding one: too wide to show an engine even as a
    // folder of its own programs (which may lie in a hidden folder, as
    // ~/.local does). A folder that cannot be opened counts as one.
    static bool holdsSharedPlace(const QString &path);
    // Whether `path` is `folder` or lies inside it, by name (both clean).
    static bool isBelow(const QString &path, const QString &folder);
};
