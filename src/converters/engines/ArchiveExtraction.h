#pragma once

#include "converters/engines/ArchiveSafety.h"

#include <QString>

#include <stop_token>

// Unpacks an archive that ArchiveSafety accepted, in this process, with the
// library bsdtar unpacks with, counting every byte it writes: an entry that
// holds more than it declares is refused at the first byte too many, and the
// whole never passes the budget's limit, whatever the listing claimed.
//
// Only folders and regular files are made (hard links to files as links,
// each counted as a copy of its target);
// links, devices and pipes are skipped. Everything is created through folder
// descriptors, one name at a time, never following a link, so the process's
// working folder plays no part and no depth is too deep.
namespace ArchiveExtraction {

// Unpacks `archive` into the existing folder `folder`. Throws
// ConversionFailure::archiveTooLarge when an entry holds more than it
// declares or the content passes `budget.limit`, PlatformError when the
// archive cannot be read or an item cannot be written, CancellationError when
// `stopToken` is triggered. What was written stays for the caller to remove.
void unpack(const QString &archive, const QString &folder, const ArchiveSafety::Budget &budget,
            std::stop_token stopToken);

} // namespace ArchiveExtraction
