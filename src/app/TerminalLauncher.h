#pragma once

#include "app/ModelDependencies.h"

#include <QString>
#include <QStringList>

// Opens the user's terminal emulator running a command, detached from the
// application (its own session, so the install goes on when we quit). The
// terminal is $VELMORA_TERMINAL when set, else the first of
// x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal and xterm
// that is installed. The command reaches it as an argument list, never as a
// shell string.
class TerminalLauncher {
public:
    using RunCommand = decltype(ModelDependencies::runCommand);

    explicit TerminalLauncher(RunCommand runCommand) : m_runCommand(std::move(runCommand)) {}

    // Throws PlatformError when no terminal is found or it cannot be started.
    void launch(const QStringList &command) const;

    // The terminal program and the arguments that make it run `command`.
    // Throws PlatformError when none is installed.
    static QStringList terminalCommand(const QStringList &command);

private:
    RunCommand m_runCommand;
};
