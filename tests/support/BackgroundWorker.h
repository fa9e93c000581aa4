#pragma once

#include "core/Errors.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

// Work on a thread of its own: how it ended, and how much processor time it
// has had. A test that gives up waiting leaves the thread behind instead of
// hanging on it, so the work must hold no reference to the test's locals.
class BackgroundWorker
{
public:
    enum Outcome { running, succeeded, cancelled, failed };

    explicit BackgroundWorker(std::function<void()> work)
        : m_state(std::make_shared<State>())
        , m_thread([state = m_state, work = std::move(work)] {
            Outcome outcome = failed;
            try {
                work();
                outcome = succeeded;
            } catch (const CancellationError &) {
                outcome = cancelled;
            } catch (const std::exception &error) {
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->error = QString::fromUtf8(error.what());
            }
            state->outcome = outcome;
        })
    {
    }
    ~BackgroundWorker()
    {
        if (m_state->outcome != running)
            m_thread.join();
        else
            m_thread.detach();
    }

    Outcome outcome() const { return m_state->outcome; }
    QString error() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->error;
    }
    // Processor time the thread has used, in seconds.
    double processorSeconds()
    {
        clockid_t clock;
        timespec spent{};
        if (pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0 || clock_gettime(clock, &spent) != 0)
            return 0;
        return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
    }

private:
    struct State {
        std::atomic<Outcome> outcome{running};
        mutable std::mutex mutex;
        QString error;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
