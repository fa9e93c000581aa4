/*
 * Uses a self-pipe. The signal handler only writes one byte to a non-blocking pipe. A
 * QSocketNotifier on the read end emits quitRequested from the event loop. The pipe and the signal
 * actions are process-wide, so only the first instance sets them up.
 */
#include "shell/QuitOnSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe the handler writes to: set once by the one instance.
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int)
{
    // errno is restored because the handler may interrupt code that is about to read it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent) : QObject(parent)
{
    // When the pipe is already open or pipe2 fails, m_notifier stays null and isActive reports
    // false.
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drains every pending byte, since several signals can arrive before one activation. The
        // read end is non-blocking, so the loop ends on empty.
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        emit quitRequested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handledSignals)
        sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    // Default actions are restored before the pipe is closed, so a late signal finds no handler
    // writing to a closed descriptor.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal : handledSignals)
        sigaction(signal, &byDefault, nullptr);
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
