/*
 * Installs a Qt message handler for as long as the guard lives. The handler holds each non-fatal
 * message in a shared list under a mutex. On a fatal message it prints a hint line and the
 * windowing system's reason to standard error, then ends the process with status 1. The destructor
 * restores the previous handler and replays the held messages through it in their order. The state
 * lives at file level, so only one guard may be installed at a time.
 */
#include "shell/PlatformStartGuard.h"

#include <QList>
#include <QMutex>
#include <cstdio>
#include <cstdlib>

namespace {

// A copy of one message, kept so it can be replayed later. The context's strings are copied into
// byte arrays, because QMessageLogContext's pointers are only valid during the handler call.
struct HeldMessage {
    QtMsgType type;
    QString text;
    QByteArray file, function, category;
};

// The guard's state while it is installed (one guard at a time, at start-up).
QMutex heldLock;
// Messages in arrival order, guarded by heldLock; the destructor empties it.
QList<HeldMessage> held;
QString hintProgram;

// What the windowing system said about the failure: its plugin's last
// warning (for X11 "could not connect to display :1"), else the first line of
// Qt's closing message. Called with the lock held.
QString platformReason(const QString &fatalText)
{
    // Scans from the newest message, so the last matching qt.qpa warning wins. Debug and info
    // messages and blank texts are skipped.
    for (auto message = held.crbegin(); message != held.crend(); ++message)
        if (message->type != QtDebugMsg && message->type != QtInfoMsg &&
            message->category.startsWith("qt.qpa") && !message->text.trimmed().isEmpty())
            return message->text.simplified();
    // With no such warning, only the first line of the fatal text is used, with its whitespace
    // collapsed.
    return fatalText.section(u'\n', 0, 0).simplified();
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // std::_Exit skips atexit handlers and destructors, so both streams are flushed by hand first.
    if (type == QtFatalMsg) {
        QString reason;
        {
            QMutexLocker lock(&heldLock);
            reason = platformReason(text);
        }
        const QByteArray line = PlatformStartGuard::noDisplayLine(hintProgram).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
        if (!reason.isEmpty())
            std::fprintf(stderr, "%s\n", PlatformStartGuard::reasonLine(reason).toLocal8Bit().constData());
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(1);
    }
    QMutexLocker lock(&heldLock);
    HeldMessage message{type, text, context.file, context.function, context.category};
    held.append(std::move(message));
}

} // namespace

PlatformStartGuard::PlatformStartGuard(const QString &program)
{
    // Stored at file level, since the handler is a plain function with no guard to reach.
    hintProgram = program;
    m_previous = qInstallMessageHandler(handle);
}

PlatformStartGuard::~PlatformStartGuard()
{
    // The previous handler is restored before the replay, so anything logged during the replay
    // goes straight to it instead of into held.
    qInstallMessageHandler(m_previous);
    QList<HeldMessage> messages;
    {
        QMutexLocker lock(&heldLock);
        // The swap takes the whole list under the lock and leaves held empty.
        messages.swap(held);
    }
    for (const HeldMessage &message : std::as_const(messages)) {
        // Empty strings become null pointers again; the line number is not kept, so 0 is passed.
        const QMessageLogContext context(message.file.isEmpty() ? nullptr : message.file.constData(), 0,
                                         message.function.isEmpty() ? nullptr : message.function.constData(),
                                         message.category.isEmpty() ? nullptr : message.category.constData());
        // With no previous handler, only the bare text goes to standard error, without type or
        // category.
        if (m_previous)
            m_previous(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n", message.text.toLocal8Bit().constData());
    }
}

QString PlatformStartGuard::reasonLine(const QString &reason)
{
    return QStringLiteral("velmora: the windowing system said: ") + reason.simplified();
}

QString PlatformStartGuard::noDisplayLine(const QString &program)
{
    return QStringLiteral("velmora: no display to open the window on; to render its screenshots instead (samples "
                          "in FOLDER/input), run: QT_QPA_PLATFORM=offscreen %1 --render-screenshots FOLDER")
        .arg(program);
}
