#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

class ChildProcess;

// The children that are still running, so that the application can stop
// every process group it started when it quits.
class ProcessGroupRegistry {
public:
    static ProcessGroupRegistry &shared();

    void add(const std::shared_ptr<ChildProcess> &child);
    // Called once the child has exited.
    void remove(const ChildProcess *child);
    // SIGTERM to every registered group, then SIGKILL to the children still
    // running after `graceSeconds`. Returns as soon as all have exited.
    void terminateAll(double graceSeconds);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::unordered_map<const ChildProcess *, std::weak_ptr<ChildProcess>> m_children;
};
