/*
 * Maps a hop's progress onto the file's: hop 1 of 4 at fraction 0.5 reports (1 + 0.5) / 4 = 0.375,
 * delivered through MainThread::runBlocking.
 */
#include "core/HopProgress.h"

#include "core/MainThread.h"

ProgressCallback HopProgress::make(ProgressCallback fileProgress, qsizetype index, qsizetype count)
{
    return [fileProgress = std::move(fileProgress), index, count](double fraction) {
        if (!fileProgress)
            return;
        const double value = (double(index) + clamped(fraction)) / double(count);
        MainThread::runBlocking([&] { fileProgress(value); });
    };
}

double HopProgress::clamped(double fraction)
{
    if (fraction > 1.0)
        return 1.0;
    return fraction > 0.0 ? fraction : 0.0;
}
