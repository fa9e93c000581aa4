#pragma once

#include <cstdint>

// The most memory a child may take, set in the child before it becomes the
// program, so that it and everything it starts stay under it.
//
// `data` bounds what the program writes to (heap, anonymous and private
// mappings): right for programs that reserve large address ranges they never
// use (pandoc's runtime reserves a terabyte, LibreOffice and ffmpeg map
// hundreds of megabytes of libraries and thread arenas). `addressSpace`
// bounds every mapping, file-backed ones included: right for ImageMagick,
// whose pixel cache spills into memory-mapped files that `data` does not see.
struct MemoryBound {
    enum class Kind { data, addressSpace };

    Kind kind = Kind::data;
    uint64_t bytes = 0;

    bool operator==(const MemoryBound &) const = default;
};
