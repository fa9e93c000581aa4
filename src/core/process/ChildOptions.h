#pragma once

#include "core/process/MemoryBound.h"

#include <optional>

// What one run adds to the setup every child gets.
struct ChildOptions {
    // The memory the child may take; none when not given.
    std::optional<MemoryBound> memoryBound;
    // False when standard output goes only to the line callback: a listing
    // read as it streams is not held a second time, however long it grows.
    bool keepsOutput = true;
};
