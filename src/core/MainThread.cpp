/*
 * Routes callbacks to the application's thread. runBlocking waits through a blocking queued call,
 * while post queues the work and returns. Both run the work at once when no application object
 * exists.
 */
#include "core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace MainThread {

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void runBlocking(const std::function<void()> &work)
{
    if (!work)
        return;
    if (isMainThread()) {
        work();
        return;
    }
    // Capturing work by reference holds because the blocking call returns only after the lambda
    // ran.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void post(std::function<void()> work)
{
    if (!work)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace MainThread
