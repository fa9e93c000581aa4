#include "app/TerminalLauncher.h"

#include "core/Errors.h"
#include "core/process/CommandRunner.h"

namespace {

struct Emulator {
    const char *name;
    const char *runOption;  // the option after which the command follows
};

constexpr Emulator kEmulators[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
    {"xfce4-terminal", "-x"},      {"xterm", "-e"},
};

std::optional<QString> resolved(const QString &name)
{
    try {
        return CommandRunner::resolveExecutable(name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QStringList TerminalLauncher::terminalCommand(const QStringList &command)
{
    const QString chosen = qEnvironmentVariable("VELMORA_TERMINAL");
    if (!chosen.isEmpty()) {
        const auto path = resolved(chosen);
        if (!path)
            throw PlatformError(QStringLiteral("The terminal %1 (VELMORA_TERMINAL) could not be found.").arg(chosen));
        return QStringList{*path} + command;
    }
    for (const Emulator &emulator : kEmulators) {
        if (const auto path = resolved(QString::fromLatin1(emulator.name)))
            return QStringList{*path, QString::fromLatin1(emulator.runOption)} + command;
    }
    throw PlatformError(QStringLiteral("No terminal application was found. Install one (for example xterm) and try again."));
}

void TerminalLauncher::launch(const QStringList &command) const
{
    const QStringList terminal = terminalCommand(command);
    // setsid forks the terminal into a session of its own and returns at once;
    // the fixed script receives every path as a positional argument.
    const QStringList arguments = QStringList{QStringLiteral("-c"),
                                              QStringLiteral("exec setsid -f \"$@\" </dev/null >/dev/null 2>&1"),
                                              QStringLiteral("velmora-terminal")}
        + terminal;
    const CommandResult result = m_runCommand(QStringLiteral("/bin/sh"), arguments, 30.0, {}, {}, {});
    if (result.exitCode != 0) {
        QString message = result.error.isEmpty() ? result.output : result.error;
        if (message.isEmpty())
            message = QStringLiteral("The terminal could not be started (exit code %1).").arg(result.exitCode);
        throw PlatformError(message);
    }
}
