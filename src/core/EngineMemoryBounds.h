#pragma once

#include "core/process/ChildOptions.h"

#include <QString>

// How much memory each tool Velmora runs on a user's file may take. The
// figures leave room for the largest ordinary conversions measured (a 4K
// video to H.264 with every core, a 48-megapixel photo, a 100,000-row
// spreadsheet) and stop files built to exhaust the machine.
class EngineMemoryBounds {
public:
    // The bound of `toolID`; tools not listed get the general one.
    static MemoryBound forTool(const QString &toolID);
    // The run options of a tool step: its bound.
    static ChildOptions optionsFor(const QString &toolID);
};
