#pragma once

#include "core/process/CommandResult.h"

#include <QString>

#include <functional>
#include <optional>

// The failure mapping of a tool step, for steps that start their program
// themselves: timed out, exit 0 (returns), missing library, out of memory,
// other failure.
namespace ToolResultMapping {

// Throws timedOut, brokenTool, outOfMemory or commandFailed for a failed run
// of `toolID`.
void check(const QString &toolID, const CommandResult &result);

// The same, with `describe` wording an ordinary failure from what the tool
// printed, for a tool whose output needs more than the usual summary.
void check(const QString &toolID, const CommandResult &result,
           const std::function<QString(const CommandResult &)> &describe);

// `result` with `userNames` applied to what a failed run said, so that its
// detail is cut to size after private names are replaced; a successful
// run's result as it is.
CommandResult withUserNames(CommandResult result, const std::function<QString(const QString &)> &userNames);

// What ImageMagick, in a run that succeeded, said of a source that looks
// damaged ("Premature end of JPEG file", "Corrupt JPEG data: bad Huffman
// code", not the harmless "… extraneous bytes before marker"): the first such
// warning without the program's or the file's name; nothing when it
// said none, or for another tool.
std::optional<QString> damageWarning(const QString &toolID, const CommandResult &result);

// The hint of a tool that cannot be found.
QString missingToolHint();

} // namespace ToolResultMapping
