/*
 * Works out which terminal programs can run a command and starts the first one that launches,
 * detached. terminalCommands builds the candidate argument lists, and launch walks them in order,
 * collecting a message for each one that fails to start.
 */
#include "app/TerminalLauncher.h"

#include "core/Errors.h"
#include "core/process/CommandRunner.h"


namespace {

struct Emulator {
    const char *name;
    const char *runOption;  // the option after which the command follows
};

// Terminals are tried in this order, and each runOption is what that terminal expects before the
// command's arguments.
constexpr Emulator kEmulators[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
    {"xfce4-terminal", "-x"},      {"xterm", "-e"},
};

std::optional<QString> resolved(const QString &name)
{
    // Any exception while resolving counts as not installed, so the search moves on to the next
    // name.
    try {
        return CommandRunner::resolveExecutable(name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QList<QStringList> TerminalLauncher::terminalCommands(const QStringList &command)
{
    const QString chosen = qEnvironmentVariable("VELMORA_TERMINAL");
    if (!chosen.isEmpty()) {
        const auto path = resolved(chosen);
        if (!path)
            throw PlatformError(QStringLiteral("The terminal %1 (VELMORA_TERMINAL) could not be found.").arg(chosen));
        // A terminal named by the environment variable is the only candidate and gets no run
        // option; the command follows its path directly.
        return {QStringList{*path} + command};
    }
    QList<QStringList> commands;
    for (const Emulator &emulator : kEmulators) {
        if (const auto path = resolved(QString::fromLatin1(emulator.name)))
            commands.append(QStringList{*path, QString::fromLatin1(emulator.runOption)} + command);
    }
    if (commands.isEmpty())
        throw PlatformError(
            QStringLiteral("No terminal application was found. Install one (for example xterm) and try again."));
    return commands;
}

TerminalLaunch TerminalLauncher::launch(const QStringList &command, const QString &outputPath) const
{
    TerminalLaunch launch;
    for (const QStringList &terminal : terminalCommands(command)) {
        try {
            auto child = CommandRunner::startDetached(terminal.first(), terminal.mid(1), outputPath);
            launch.terminal = terminal.first();
            // The lambda keeps the started child, so the caller can ask for its exit status later.
            launch.exitCode = [child] { return child->exitCode(); };
            return launch;
        } catch (const std::exception &error) {
            launch.failedAttempts << QStringLiteral("The terminal ") + terminal.first() + QStringLiteral(" could not start: ")
                + errorMessage(error);
        }
    }
    // This is reached only when every candidate failed: the result has an empty terminal name and
    // an empty exitCode function.
    return launch;
}
