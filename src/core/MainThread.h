#pragma once

#include <functional>

// Delivery of callbacks to the Qt main thread.
namespace MainThread {

// Runs `work` on the main thread and returns once it has run. Runs it directly
// when called on the main thread or when there is no application object, so
// that callers never deadlock.
void runBlocking(const std::function<void()> &work);

// Queues `work` for the main thread without waiting (runs it directly when
// there is no application object).
void post(std::function<void()> work);

// True on the thread of the application object (or when there is none).
bool isMainThread();

} // namespace MainThread
