#pragma once

#include "core/process/MemoryBound.h"

#include <QString>

#include <cstdint>

// How much picture ImageMagick has to hold for one source, read from the
// file's own header without decoding it, and the memory bound that work
// needs. An animated GIF is laid out frame by frame on its logical screen, so
// its work is the screen's area once for every frame, as far as the file's
// own content can stand for it; other sources keep the bound every
// ImageMagick run has.
class MagickWorkload {
public:
    // Pixels of the laid-out frames of the file at `path`; 0 when its format
    // has no such header or the header cannot be read.
    static uint64_t pixels(const QString &path, const QString &extension);

    // The address-space bound for `pixels` of work: never below the
    // general ImageMagick bound, never above a ceiling.
    static MemoryBound bound(uint64_t pixels);
};
