#pragma once

#include "app/TerminalLaunch.h"

#include <QList>
#include <QString>
#include <QStringList>

// Opens the user's terminal emulator running a command, detached from the
// application (its own session, so the install goes on when we quit). The
// terminal is $VELMORA_TERMINAL when set, else the first of
// x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal and xterm
// that is installed and starts. The command reaches it as an argument list,
// never as a shell string.
class TerminalLauncher {
public:
    // The terminal's own messages are appended to `outputPath`. Each terminal
    // that cannot start is noted and the next one tried; when none starts the
    // result names no terminal. Throws PlatformError when none is installed.
    TerminalLaunch launch(const QStringList &command, const QString &outputPath) const;

    // Each installed terminal program with the arguments that make it run
    // `command`, in the order they are tried. Throws PlatformError when none
    // is installed.
    static QList<QStringList> terminalCommands(const QStringList &command);
};
