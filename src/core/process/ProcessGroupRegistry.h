#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

class ChildProcess;

// The children that are still running, so that the application can stop
// every process group it started when it quits.
class ProcessGroupRegistry {
public:
    static ProcessGroupRegistry &shared();

    // Held from just before a child is started until it has been added, so
    // that terminateAll cannot miss a child that is already running but not
    // yet registered. Starts do not wait for each other.
    std::shared_lock<std::shared_mutex> holdWhileStarting();
    void add(const std::shared_ptr<ChildProcess> &child);
    // Called once the child has exited.
    void remove(const ChildProcess *child);
    // SIGTERM to every registered group, then SIGKILL to the children still
    // running after `graceSeconds`. Returns as soon as all have exited.
    void terminateAll(double graceSeconds);

private:
    std::shared_mutex m_starting;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::unordered_map<const ChildProcess *, std::weak_ptr<ChildProcess>> m_children;
};
