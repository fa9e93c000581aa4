#pragma once

#include "core/StepContext.h"

#include <QtGlobal>

// Turns the progress of one hop of a route into the progress of the whole file.
class HopProgress {
public:
    // The progress callback of hop `index` of `count`: takes the hop's own
    // fraction, clamps it to 0...1 and hands (index + fraction) / count to
    // `fileProgress` on the main thread. The callback owns what it uses, so a
    // value a step queued without waiting may arrive after the conversion ended.
    static ProgressCallback make(ProgressCallback fileProgress, qsizetype index, qsizetype count);

    // The hop's fraction limited to 0...1 (anything not above 0, NaN included, is 0).
    static double clamped(double fraction);
};
