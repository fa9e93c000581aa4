/*
 * Starts and waits for one background thread, tracking its end with a flag the thread sets after
 * its work returns.
 */
#include "app/WorkerThread.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

void WorkerThread::start(std::function<void()> work)
{
    join();
    // Each run gets a fresh flag, which the thread holds through its own shared pointer.
    m_done = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([done = m_done, work = std::move(work)] {
        work();
        done->store(true);
    });
}

void WorkerThread::join()
{
    if (!m_thread.joinable())
        return;
    // Only the app thread pumps events while waiting, since the work's deliveries wait on it; any
    // other thread joins directly.
    const bool onAppThread =
        QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (onAppThread && !m_done->load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An event handled above (the work's last delivery) may have reaped it.
    if (m_thread.joinable())
        m_thread.join();
}
