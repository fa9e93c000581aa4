#pragma once

#include <QString>

// The one rule for how far a document reaches beyond itself. A document may
// draw on the files of its own folder (pictures beside it), unless that
// folder is too wide to share: the home folder or a folder holding it, or the
// temporary folder. There an engine is shown only the document, and our own
// readers read only the document too.
class WideFolders
{
public:
    // Whether `canonicalFolder` (links resolved) is too wide to share.
    static bool isTooWide(const QString &canonicalFolder);
    // Whether `path` is `folder` or lies inside it, by name (both clean).
    static bool isBelow(const QString &path, const QString &folder);
};
