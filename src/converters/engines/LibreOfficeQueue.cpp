/*
 * A ticket lock: acquire takes the next number and waits until m_nowServing reaches it, so runs
 * enter in asking order. release advances the number and wakes every waiter to check.
 */
#include "converters/engines/LibreOfficeQueue.h"

LibreOfficeQueue &LibreOfficeQueue::shared()
{
    static LibreOfficeQueue queue;
    return queue;
}

void LibreOfficeQueue::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    m_turn.wait(lock, [&] { return m_nowServing == ticket; });
}

void LibreOfficeQueue::release()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nowServing;
    }
    m_turn.notify_all();
}

uint64_t LibreOfficeQueue::requests() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextTicket;
}
