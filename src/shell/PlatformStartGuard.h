#pragma once

#include <QString>
#include <QtGlobal>

// Watches the start of the windowing system while the QApplication is made.
// Without a display Qt ends the process with a page about platform plugins;
// instead the user gets one line saying there is no display and how to run
// the screenshot mode headless, then one line with the windowing system's
// own reason (a display that refuses the connection, for instance). Qt's own
// start-up messages are held back until it is clear they are not that
// failure, then passed on.
class PlatformStartGuard final {
public:
    // `program` is how the user started Velmora (argv[0]), for the hint.
    explicit PlatformStartGuard(const QString &program);
    ~PlatformStartGuard();

    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;

    // The one line printed when there is no display.
    static QString noDisplayLine(const QString &program);

    // The line that passes on the windowing system's own reason.
    static QString reasonLine(const QString &reason);

private:
    QtMessageHandler m_previous;
};
