/*
 * Generates the POSIX shell script for a Terminal install, with the tracker's file paths filled in
 * as single-quoted assignments. The script first claims the start file. It then routes all its
 * output through a named pipe into tee, so the output reaches both the window and the log. Each
 * run_step is counted in the progress file, and on any exit the trap writes the exit status, a
 * final status line and, last of all, the done marker the poller waits for.
 */
#include "app/TerminalInstallerScript.h"

#include <QStringList>

QString TerminalInstallerScript::shellQuoted(const QString &text)
{
    QString quoted = text;
    // Each quote becomes quote, backslash-quote, quote: this closes the quoted run, adds a literal
    // quote and reopens it. Nothing else needs escaping inside single quotes.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

int TerminalInstallerScript::totalSteps() const
{
    // Example: three steps plus the Homebrew step give 4; no steps and no Homebrew step give 1, so
    // the progress file never shows a total of 0.
    const int total = int(steps.size()) + (includeHomebrewStep ? 1 : 0);
    return std::max(total, 1);
}

QString TerminalInstallerScript::homebrewInstallCommand() const
{
    // The URL sits unquoted inside the command substitution. The whole command is later
    // single-quoted and handed to run_step, whose eval runs it.
    return QStringLiteral("/bin/bash -c \"$(curl -fsSL ") + homebrewInstallScriptURL + QStringLiteral(")\"");
}

// The PATH export puts the usual Homebrew locations first so brew can be found. After a Homebrew
// install, the shellenv of the first brew found sets up the environment, and exit 127 stops the
// script if brew is still not on the path.
QString TerminalInstallerScript::text(const TerminalInstallTracker &tracker) const
{
    const QString banner = QStringLiteral("Velmora installer");
    // Order matters here. The start file is claimed before anything is written, so a disarmed run
    // touches no log. set -e stops at the first failing command, and the EXIT trap runs finish,
    // which reads $? before any other command replaces it. finish records LOGGED, the log size
    // before its own status line. After restoring the saved descriptors 3 and 4, it waits until
    // tee has exited or that line appears in the bytes after LOGGED, so done is touched only once
    // the log is complete.
    QStringList lines = {
        QStringLiteral("#!") + shell,
        QStringLiteral("set -e"),
        QStringLiteral("export PATH=\"/opt/homebrew/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:"
                       "/usr/sbin:/sbin:$PATH\""),
        QStringLiteral("LOG_FILE=") + shellQuoted(tracker.logPath),
        QStringLiteral("STATUS_FILE=") + shellQuoted(tracker.statusPath),
        QStringLiteral("PROGRESS_FILE=") + shellQuoted(tracker.progressPath),
        QStringLiteral("DONE_FILE=") + shellQuoted(tracker.donePath),
        QStringLiteral("EXIT_FILE=") + shellQuoted(tracker.exitPath),
        QStringLiteral("TEE_FIFO=") + shellQuoted(tracker.pipePath),
        QStringLiteral("TOTAL_STEPS=") + QString::number(totalSteps()),
        QStringLiteral("CURRENT_STEP=0"),
        QStringLiteral("TEE_PID="),
        QString(),
        // Velmora may have stopped waiting for this window; whichever side
        // makes the start file first decides whether anything installs.
        QStringLiteral("if ! (set -C; : > ") + shellQuoted(tracker.startPath) + QStringLiteral(") 2>/dev/null; then"),
        QStringLiteral("    echo \"Velmora stopped waiting for this window, so nothing was installed.\""),
        QStringLiteral("    echo \"Start the install again from Velmora.\""),
        QStringLiteral("    printf \"Press Return to close this window. \""),
        QStringLiteral("    read -r _ || true"),
        QStringLiteral("    exit 1"),
        QStringLiteral("fi"),
        QStringLiteral(": > \"$LOG_FILE\""),
        QStringLiteral("echo \"0/$TOTAL_STEPS\" > \"$PROGRESS_FILE\""),
        QString(),
        QStringLiteral("status() {"),
        QStringLiteral("    echo \"$1\" > \"$STATUS_FILE\""),
        QStringLiteral("    echo \"$1\""),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("run_step() {"),
        QStringLiteral("    CURRENT_STEP=$((CURRENT_STEP + 1))"),
        QStringLiteral("    echo \"$CURRENT_STEP/$TOTAL_STEPS\" > \"$PROGRESS_FILE\""),
        QStringLiteral("    status \"$1\""),
        QStringLiteral("    eval \"$2\""),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("finish() {"),
        QStringLiteral("    code=$?"),
        QStringLiteral("    LOGGED=$(wc -c < \"$LOG_FILE\" 2>/dev/null || echo 0)"),
        QStringLiteral("    echo \"$code\" > \"$EXIT_FILE\""),
        QStringLiteral("    if [ \"$code\" -eq 0 ]; then"),
        QStringLiteral("        echo \"$TOTAL_STEPS/$TOTAL_STEPS\" > \"$PROGRESS_FILE\""),
        QStringLiteral("        LAST_LINE=Finished"),
        QStringLiteral("    else"),
        QStringLiteral("        LAST_LINE=Failed"),
        QStringLiteral("    fi"),
        QStringLiteral("    status \"$LAST_LINE\""),
        // The log must hold the last lines before `done` says it is complete,
        // yet tee only ends when every writer has closed the pipe, and a
        // process a step left in the background may hold it for good. tee
        // writes in order: once the final status line is in the log, so is
        // everything the script printed before it.
        QStringLiteral("    if [ -n \"$TEE_PID\" ]; then"),
        QStringLiteral("        exec 1>&3 2>&4"),
        QStringLiteral("        while kill -0 \"$TEE_PID\" 2>/dev/null \\"),
        QStringLiteral("            && ! tail -c \"+$((LOGGED + 1))\" \"$LOG_FILE\" | grep -qxF \"$LAST_LINE\"; do"),
        QStringLiteral("            sleep 0.05"),
        QStringLiteral("        done"),
        QStringLiteral("    fi"),
        QStringLiteral("    touch \"$DONE_FILE\""),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("trap finish EXIT"),
        QStringLiteral("mkfifo \"$TEE_FIFO\""),
        QStringLiteral("tee -a \"$LOG_FILE\" < \"$TEE_FIFO\" &"),
        QStringLiteral("TEE_PID=$!"),
        QStringLiteral("exec 3>&1 4>&2 > \"$TEE_FIFO\" 2>&1"),
        QString(),
        QStringLiteral("echo \"") + banner + QLatin1Char('"'),
        QStringLiteral("echo \"") + QString(banner.size(), QLatin1Char('-')) + QLatin1Char('"'),
        QString(),
        QStringLiteral("if ! command -v brew >/dev/null 2>&1; then"),
        QStringLiteral("    run_step ") + shellQuoted(QStringLiteral("Installing Homebrew")) + QLatin1Char(' ')
            + shellQuoted(homebrewInstallCommand()),
        QStringLiteral("else"),
        QStringLiteral("    status \"Homebrew already installed\""),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("if [ -x \"/opt/homebrew/bin/brew\" ]; then"),
        QStringLiteral("    eval \"$(/opt/homebrew/bin/brew shellenv)\""),
        QStringLiteral("elif [ -x \"/home/linuxbrew/.linuxbrew/bin/brew\" ]; then"),
        QStringLiteral("    eval \"$(/home/linuxbrew/.linuxbrew/bin/brew shellenv)\""),
        QStringLiteral("elif [ -x \"/usr/local/bin/brew\" ]; then"),
        QStringLiteral("    eval \"$(/usr/local/bin/brew shellenv)\""),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("if ! command -v brew >/dev/null 2>&1; then"),
        QStringLiteral("    echo \"Homebrew installation finished, but brew is not visible in this shell yet.\""),
        QStringLiteral("    echo \"Close and reopen Terminal, then press Rescan in Velmora.\""),
        QStringLiteral("    exit 127"),
        QStringLiteral("fi"),
    };
    if (!installHomebrewOnly) {
        lines << QString() << QStringLiteral("echo \"\"") << QStringLiteral("echo \"Installing Velmora engines...\"");
        // Each step's label and command are quoted separately, so run_step receives exactly two
        // arguments: the status text and the command to eval.
        for (const InstallStep &step : steps)
            lines << QStringLiteral("run_step ") + shellQuoted(QStringLiteral("Installing ") + step.label)
                    + QLatin1Char(' ') + shellQuoted(step.command);
    } else {
        lines << QString();
    }
    // These closing lines print only when every earlier command succeeded, because set -e exits on
    // the first failure.
    lines << QString() << QStringLiteral("echo \"\"") << QStringLiteral("echo \"Velmora installer finished.\"")
          << QStringLiteral("echo \"Return to Velmora; it rescans its engines by itself.\"");
    return lines.join(QLatin1Char('\n'));
}
