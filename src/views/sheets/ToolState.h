#pragma once

#include "core/EngineTool.h"

// How a scanned tool stands: working (found and starts), broken (found but
// does not start) or missing (not found); actionable when an install
// (missing, with an install command) or a repair (broken, with a repair
// command) can act on it.
namespace ToolState {

inline bool isMissing(const ToolStatus &status) { return !status.resolvedPath; }
inline bool isBroken(const ToolStatus &status) { return status.resolvedPath && status.problem; }
inline bool isWorking(const ToolStatus &status) { return status.resolvedPath && !status.problem; }
inline bool isActionable(const ToolStatus &status)
{
    return (isMissing(status) && status.tool.installCommand) || (isBroken(status) && status.tool.repairCommand);
}

} // namespace ToolState
