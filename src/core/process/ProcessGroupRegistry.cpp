/*
 * Keeps a process-wide table of running children and stops their process groups on request.
 * Starters hold m_starting shared while they start and add a child, and terminateAll takes it
 * exclusively first, so no start is half done. It sends SIGTERM to each live child and waits on
 * m_changed, which remove signals, until all are removed or the grace period ends. Then it sends
 * SIGKILL to every one of them.
 */
#include "core/process/ProcessGroupRegistry.h"

#include "core/process/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <vector>

ProcessGroupRegistry &ProcessGroupRegistry::shared()
{
    static ProcessGroupRegistry registry;
    return registry;
}

std::shared_lock<std::shared_mutex> ProcessGroupRegistry::holdWhileStarting()
{
    return std::shared_lock(m_starting);
}

void ProcessGroupRegistry::add(const std::shared_ptr<ChildProcess> &child)
{
    std::lock_guard guard(m_lock);
    // emplace keeps an existing entry, so adding the same child twice changes nothing.
    m_children.emplace(child.get(), child);
}

void ProcessGroupRegistry::remove(const ChildProcess *child)
{
    {
        std::lock_guard guard(m_lock);
        m_children.erase(child);
    }
    m_changed.notify_all();
}

void ProcessGroupRegistry::terminateAll(double graceSeconds)
{
    // Children being started at this moment are registered first.
    { const std::unique_lock startsDone(m_starting); }
    // Holding shared_ptrs keeps each ChildProcess alive for both signals, even if remove runs in
    // between.
    std::vector<std::shared_ptr<ChildProcess>> running;
    {
        std::lock_guard guard(m_lock);
        for (const auto &entry : m_children)
            if (auto child = entry.second.lock())
                running.push_back(std::move(child));
    }
    if (running.empty())
        return;
    for (const auto &child : running)
        child->signalGroup(SIGTERM);

    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(std::max(0.0, graceSeconds)));
    std::unique_lock lock(m_lock);
    m_changed.wait_until(lock, deadline, [&] {
        for (const auto &child : running)
            if (m_children.count(child.get()))
                return false;
        return true;
    });
    lock.unlock();
    // signalGroup does nothing for a child that has exited meanwhile.
    for (const auto &child : running)
        child->signalGroup(SIGKILL);
}
