/*
 * Delivers a step's log lines and progress to the main thread and turns a stop request into
 * CancellationError; each call does nothing while its callback is empty.
 */
#include "core/StepContext.h"

#include "core/Errors.h"
#include "core/MainThread.h"

void StepContext::logLine(const QString &line) const
{
    if (log)
        MainThread::runBlocking([&] { log(line); });
}

void StepContext::reportProgress(double fraction) const
{
    if (progress)
        MainThread::runBlocking([&] { progress(fraction); });
}

void StepContext::postProgress(double fraction) const
{
    // The callback and fraction are copied into the task, because it may run after this context
    // and its caller are gone.
    if (progress)
        MainThread::post([callback = progress, fraction] { callback(fraction); });
}

void StepContext::checkCancellation() const
{
    if (stopToken.stop_requested())
        throw CancellationError();
}
