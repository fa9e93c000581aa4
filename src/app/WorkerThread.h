#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// One background thread of the model. Its work delivers to the main thread
// (some deliveries wait there), so the main thread never blocks on it
// without handling its events meanwhile.
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;
    // Waits for the work to end.
    ~WorkerThread() { join(); }

    // Runs `work` on a new thread; a previous one must have ended.
    void start(std::function<void()> work);
    bool isRunning() const { return m_thread.joinable() && !m_done->load(); }
    // Waits for the work to end, handling the main thread's events meanwhile.
    void join();
    // Joins a thread whose work has made its last delivery and is ending.
    void reap()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_done = std::make_shared<std::atomic<bool>>(true);
};
