#pragma once

#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/EngineSandbox.h"

#include <QString>

#include <functional>
#include <stop_token>

// Runs unar on an archive that ArchiveSafety accepted, bounded by what its
// listing declared: unar writes as it pleases, so it runs under a file size
// limit of the largest declared entry, which the kernel enforces at the first
// byte beyond, while the folder is measured as it fills, so that entries that
// together hold more than they declare are stopped early too. It runs
// confined: it sees the archive and writes only into the folder.
namespace UnarExtraction {

// Unpacks `archive` (listed with `entries` entries) into `folder` with the
// unar at `unar`. Throws ConversionFailure::archiveTooLarge when the content
// passes what was declared or `budget.limit`, the failures of the standard
// tool-step sequence for "unar", CancellationError when `stopToken` is
// triggered. What was written stays for the caller to remove. `userNames`
// puts the user's names back into what unar says before it is shortened.
void unpack(const QString &unar, const QString &archive, const QString &folder, qsizetype entries,
            const ArchiveSafety::Budget &budget, std::stop_token stopToken,
            const std::function<QString(const QString &)> &userNames = {});
// The same in `sandbox`, which shows unar the archive and lets it write into
// `folder` (both are added here), as the sandbox decided when it was made.
void unpack(EngineSandbox &sandbox, const QString &unar, const QString &archive, const QString &folder,
            qsizetype entries, const ArchiveSafety::Budget &budget, std::stop_token stopToken,
            const std::function<QString(const QString &)> &userNames = {});

} // namespace UnarExtraction
