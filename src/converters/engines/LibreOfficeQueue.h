#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Admits one LibreOffice run at a time in the whole process and hands the
// slot on to waiting runs in the order they asked for it. soffice silently
// does nothing when a second instance starts on the same profile.
class LibreOfficeQueue {
public:
    // The one queue of the process.
    static LibreOfficeQueue &shared();

    LibreOfficeQueue() = default;
    LibreOfficeQueue(const LibreOfficeQueue &) = delete;
    LibreOfficeQueue &operator=(const LibreOfficeQueue &) = delete;

    // Runs `operation` while holding the slot and returns its result; the slot
    // is released whether it returns or throws. Waiting is not interrupted.
    template <typename Operation>
    auto run(Operation &&operation) -> decltype(operation())
    {
        acquire();
        struct Release {
            LibreOfficeQueue *queue;
            ~Release() { queue->release(); }
        } release{this};
        return operation();
    }

    // How many runs have asked for the slot so far (each takes its place in
    // the line as it asks).
    uint64_t requests() const;

private:
    void acquire();
    void release();

    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    uint64_t m_nextTicket = 0;   // handed to the next caller of acquire()
    uint64_t m_nowServing = 0;   // the ticket that holds (or may take) the slot
};
