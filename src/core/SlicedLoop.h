#pragma once

#include <QtGlobal>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// A loop over many independent items, split over a few threads when there
// are enough of them to be worth a thread's start: the thousands of files of
// one launch or drop, each taking a system call or a parse.
namespace SlicedLoop {

// Calls work(begin, end) for consecutive slices covering [0, count), each of
// at least `sliceAtLeast` items, side by side on up to four threads, and
// returns once all are done. `work` must touch only its own slice's results.
template <typename Work>
void run(qsizetype count, qsizetype sliceAtLeast, const Work &work)
{
    const qsizetype cores = std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 4);
    const qsizetype threads = std::clamp<qsizetype>(count / std::max<qsizetype>(sliceAtLeast, 1), 1, cores);
    const qsizetype slice = (count + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (qsizetype begin = slice; begin < count; begin += slice) {
        const qsizetype end = std::min(count, begin + slice);
        try {
            helpers.emplace_back([&work, begin, end] { work(begin, end); });
        } catch (const std::system_error &) {
            work(begin, end); // no thread to spare: here, then
        }
    }
    work(0, std::min(count, slice));
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace SlicedLoop
