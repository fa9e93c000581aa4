/*
 * Installs or repairs engine tools for the model, either by running each step in turn on a worker
 * thread or by writing a script, starting it in a terminal and polling the tracker's status files.
 * installEngines filters the statuses, builds deduplicated steps, picks the terminal path when
 * prompts may be needed, asks for confirmation, fills the model's progress fields, then posts a
 * queued call that starts one path. Every install takes a fresh ID from m_installCounter, and any
 * callback whose ID no longer matches is dropped. Both paths end in rescanAndFinish, which reruns
 * tool detection before reporting. shutdown stops the worker and disarms a terminal whose script
 * has not started.
 */
#include "app/EngineInstall.h"

#include "app/AppInfo.h"
#include "app/ConverterViewModel.h"
#include "app/TerminalInstallerScript.h"
#include "core/Errors.h"
#include "core/MainThread.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace {

// Shown as the detail whenever a terminal poll brings a new status, replacing the per-step command
// text.
const QString kTerminalDetail = QStringLiteral("The installer runs in Terminal; its prompts stay visible there.");

// Joins display names in input order: two tools named A and B give "A, B", and an empty list gives
// an empty string.
QString toolNames(const QList<ToolStatus> &statuses)
{
    QStringList names;
    for (const ToolStatus &status : statuses)
        names << status.tool.name;
    return names.join(QStringLiteral(", "));
}

} // namespace

// Only a reference is kept, so the model must outlive this object.
EngineInstall::EngineInstall(ConverterViewModel &model) : m_model(model) {}

EngineInstall::~EngineInstall()
{
    // Runs the same teardown as a quit, so the worker is joined before the members it uses are
    // destroyed.
    shutdown();
}

void EngineInstall::shutdown()
{
    // The stop request comes first because the running command gets this source's token; join then
    // waits for the worker to return.
    m_stop.request_stop();
    m_worker.join();
    // A terminal window that opens after this installs nothing, with no one
    // left to follow it; one already running the script goes on in sight.
    if (m_terminal)
        m_terminal->tracker().disarm();
    // With no tracker left, any poll timer that fires later returns at once.
    m_terminal.reset();
    m_launch = {};
}

bool EngineInstall::isActionable(const ToolStatus &status)
{
    // A missing tool needs an install command. A found tool counts only when it has a problem and
    // a repair command, so a healthy tool is never actionable.
    if (!status.resolvedPath)
        return status.tool.installCommand.has_value();
    return status.problem.has_value() && status.tool.repairCommand.has_value();
}

QList<InstallStep> EngineInstall::orderedUniqueInstallSteps(const QList<ToolStatus> &statuses)
{
    QList<InstallStep> steps;
    QSet<QString> seen;
    for (const ToolStatus &status : statuses) {
        // Uses the same rule as isActionable; a status that matches neither branch gives no step.
        std::optional<InstallStep> step;
        if (!status.resolvedPath && status.tool.installCommand)
            step = InstallStep{*status.tool.installCommand, status.tool.name};
        else if (status.resolvedPath && status.problem && status.tool.repairCommand)
            step = InstallStep{*status.tool.repairCommand, status.tool.name + QStringLiteral(" (repair)")};
        // Duplicates are judged by command text. If two tools share one install command, one step
        // is kept, labelled with the first tool's name.
        if (!step || seen.contains(step->command))
            continue;
        seen.insert(step->command);
        steps.append(*step);
    }
    return steps;
}

QString EngineInstall::commandPreamble()
{
    // Puts the usual Homebrew locations ahead of the login shell's PATH. If brew still cannot be
    // found, the script exits 127 before the step's command runs, and backgroundStepFinished sees
    // that as a nonzero exit code.
    return QStringLiteral("export PATH=\"/opt/homebrew/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:"
                          "/usr/sbin:/sbin:$PATH\"\n"
                          "export HOMEBREW_NO_ENV_HINTS=1\n"
                          "if ! command -v brew >/dev/null 2>&1; then\n"
                          "    echo \"Homebrew is not installed or not visible to Velmora.\"\n"
                          "    echo \"Install Homebrew from ")
        + AppInfo::homebrewWebsite()
        + QStringLiteral(" first, then try again.\"\n"
                         "    exit 127\n"
                         "fi\n");
}

QString EngineInstall::terminalReason(bool homebrewMissing, const QList<InstallStep> &steps)
{
    // A missing Homebrew outranks a cask step. A step that only uses cpanm also leads to the
    // terminal path, but it gets the generic text at the end.
    if (homebrewMissing)
        return QStringLiteral("Homebrew, the free package manager these engines come from, is not installed yet. "
                              "Velmora will open Terminal to install it and then the engines.");
    for (const InstallStep &step : steps)
        if (step.command.contains(QLatin1String("--cask")))
            return QStringLiteral("LibreOffice installs as an app, and macOS may ask for your password. Velmora will "
                                  "run the install in Terminal so you can see every prompt.");
    return QStringLiteral("Velmora will open Terminal to run the install commands.");
}

QString EngineInstall::homebrewTerminalReason()
{
    return QStringLiteral("Velmora will open Terminal to run the official Homebrew installer. macOS may ask you to "
                          "allow Velmora to control Terminal.");
}

bool EngineInstall::confirmTerminalAutomation(const QString &reason)
{
    AlertRequest alert;
    alert.message = QStringLiteral("Velmora will use Terminal");
    alert.informativeText = reason
        + QStringLiteral("\n\nIf macOS asks whether Velmora may control Terminal, choose Allow. You can change this "
                         "later in System Settings > Privacy & Security > Automation.");
    alert.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
    // Only button 0, "Continue", confirms. With no alert runner the answer counts as a refusal.
    const auto &run = m_model.m_deps.interaction.runAlert;
    return run && run(alert) == 0;
}

void EngineInstall::installEngines(const QList<ToolStatus> &statuses)
{
    QList<ToolStatus> actionable;
    for (const ToolStatus &status : statuses)
        if (isActionable(status))
            actionable.append(status);
    // A request refused because an install runs leaves that install's
    // resumption alone; it is not this request's to cancel.
    if (m_model.isInstallingEngines())
        return;
    if (actionable.isEmpty()) {
        // With nothing to install, a conversion waiting on this install must not resume.
        m_model.m_resumeConversionAfterInstall = false;
        return;
    }
    const QList<InstallStep> steps = orderedUniqueInstallSteps(actionable);
    if (steps.isEmpty())
        return;

    const bool homebrewMissing = !m_model.homebrewPath().has_value();
    // The terminal is used when Homebrew is missing or any step mentions --cask or cpanm.
    bool useTerminal = homebrewMissing;
    for (const InstallStep &step : steps)
        if (step.command.contains(QLatin1String("--cask")) || step.command.contains(QLatin1String("cpanm")))
            useTerminal = true;
    if (useTerminal && !confirmTerminalAutomation(terminalReason(homebrewMissing, steps))) {
        m_model.appendLog(QStringLiteral("Engine install cancelled."));
        // A cancelled confirmation also cancels any conversion that was waiting on the install.
        m_model.m_resumeConversionAfterInstall = false;
        return;
    }

    const QString names = toolNames(actionable);
    QSet<QString> ids;
    // These IDs are what rescanAndFinish later checks for working tools.
    for (const ToolStatus &status : actionable)
        ids.insert(status.tool.id);
    m_model.setInstallLog({});
    m_model.setInstallSucceeded(std::nullopt);
    m_model.setActiveSheet(ActiveSheet::installing());
    m_model.setIsInstallingEngines(true);
    m_model.setInstallingToolIDs(ids);
    m_model.setInstallProgressCompleted(0);
    // Homebrew's own install counts as one more unit, so 2 steps with Homebrew missing give a
    // total of 3.
    m_model.setInstallProgressTotal(int(steps.size()) + (homebrewMissing ? 1 : 0));
    m_model.setInstallStatusMessage(QStringLiteral("Preparing"));
    m_model.setInstallDetailMessage(names);
    m_model.setInstallUsesTerminal(useTerminal);
    m_model.appendLog(QStringLiteral("Installing ") + names);

    // A new ID makes callbacks from any earlier install stale.
    const quint64 installID = ++m_installCounter;
    QPointer<ConverterViewModel> guard(&m_model);
    // Queued, so the start runs after this call returns. The lambda re-checks that the model is
    // alive, still has its installer and is not shutting down.
    QMetaObject::invokeMethod(
        &m_model,
        [guard, installID, steps, useTerminal] {
            if (!guard || !guard->m_install || guard->m_shutDown)
                return;
            if (useTerminal)
                guard->m_install->startTerminalEngines(installID, steps);
            else
                guard->m_install->runBackgroundStep(installID, steps, 0);
        },
        Qt::QueuedConnection);
}

// Unlike installEngines, this leaves the active sheet, install log and resume flag as they are,
// and counts a single unit of progress.
void EngineInstall::installHomebrew()
{
    if (m_model.isInstallingEngines())
        return;
    if (!confirmTerminalAutomation(homebrewTerminalReason())) {
        m_model.appendLog(QStringLiteral("Homebrew install cancelled."));
        return;
    }
    m_model.setIsInstallingEngines(true);
    m_model.setInstallingToolIDs({});
    m_model.setInstallProgressCompleted(0);
    m_model.setInstallProgressTotal(1);
    m_model.setInstallStatusMessage(QStringLiteral("Opening Homebrew installer"));
    m_model.setInstallDetailMessage(QStringLiteral("Terminal will show password and command-line tools prompts."));
    m_model.setInstallUsesTerminal(true);
    m_model.appendLog(QStringLiteral("Opening Terminal to install Homebrew."));

    const quint64 installID = ++m_installCounter;
    QPointer<ConverterViewModel> guard(&m_model);
    QMetaObject::invokeMethod(
        &m_model,
        [guard, installID] {
            if (guard && guard->m_install && !guard->m_shutDown)
                guard->m_install->startTerminalHomebrew(installID);
        },
        Qt::QueuedConnection);
}

void EngineInstall::runBackgroundStep(quint64 installID, QList<InstallStep> steps, qsizetype index)
{
    // A chain past its last step finishes through a rescan, and the installing IDs are cleared
    // only after that report.
    if (index >= steps.size()) {
        rescanAndFinish(true, QStringLiteral("Engines installed."), [this] { clearInstallingTools(); });
        return;
    }
    const InstallStep &step = steps[index];
    // Progress shows the steps done before this one: while the second of three steps runs, it
    // reads 1.
    m_model.setInstallProgressCompleted(int(index));
    m_model.setInstallStatusMessage(QStringLiteral("Installing ") + step.label);
    m_model.setInstallDetailMessage(step.command);
    m_model.appendLog(QStringLiteral("$ ") + step.command);

    QPointer<ConverterViewModel> guard(&m_model);
    // Output lines are posted from the reader threads before the runner
    // returns, so they all arrive ahead of the step's result.
    auto onLine = [guard, installID](const QString &line) {
        // Lines go to the main thread. A line from an install that has since been replaced is
        // dropped by the ID check.
        MainThread::post([guard, installID, line] {
            if (guard && guard->m_install && guard->m_install->m_installCounter == installID)
                guard->appendInstallLine(line);
        });
    };
    // Runs "shell -lc preamble+command" on the worker, with stdout and stderr both feeding onLine
    // and the stop token passed through. Everything the thread needs is captured by value.
    m_worker.start([run = m_model.m_deps.runCommand, shell = m_model.m_deps.loginShell,
                    script = commandPreamble() + step.command, onLine, token = m_stop.get_token(), guard, installID,
                    steps, index] {
        StepOutcome outcome;
        // A missing runner or any thrown exception becomes the error text and leaves result empty,
        // which the failure path reports.
        try {
            if (!run)
                throw PlatformError(QStringLiteral("No process runner is available."));
            outcome.result = run(shell, {QStringLiteral("-lc"), script}, std::nullopt, onLine, onLine, token);
        } catch (const std::exception &error) {
            outcome.error = errorMessage(error);
        }
        // The outcome is handed back to the main thread. There backgroundStepFinished either goes
        // on with the chain or stops it.
        MainThread::post([guard, installID, steps, index, outcome] {
            if (guard && guard->m_install)
                guard->m_install->backgroundStepFinished(installID, steps, index, outcome);
        });
    });
}

void EngineInstall::backgroundStepFinished(quint64 installID, const QList<InstallStep> &steps, qsizetype index,
                                           const StepOutcome &outcome)
{
    // Reaps the finished worker before runBackgroundStep may start the next step on the same
    // m_worker.
    m_worker.reap();
    // Shutdown or a newer install makes this result stale.
    if (m_model.m_shutDown || installID != m_installCounter)
        return;
    const QString failed = steps[index].label + QStringLiteral(" failed.");
    // A command that could not run and one that ran and exited nonzero both end the chain, and
    // later steps never run. The tools are rescanned before the installing IDs are cleared.
    if (!outcome.result) {
        m_model.appendLog(QStringLiteral("Install error: ") + outcome.error);
        m_model.finishInstallProgress(false, failed);
        m_model.refreshTools([this] { clearInstallingTools(); });
        return;
    }
    if (outcome.result->exitCode != 0) {
        m_model.appendLog(QStringLiteral("Install command failed with exit code ")
                          + QString::number(outcome.result->exitCode) + QLatin1Char('.'));
        m_model.finishInstallProgress(false, failed);
        m_model.refreshTools([this] { clearInstallingTools(); });
        return;
    }
    // This count is raised only after a zero exit, so a failed step never counts as done.
    m_model.setInstallProgressCompleted(int(index) + 1);
    m_model.appendLog(QStringLiteral("Install command finished."));
    runBackgroundStep(installID, steps, index + 1);
}

void EngineInstall::startTerminalEngines(quint64 installID, const QList<InstallStep> &steps)
{
    // Homebrew is checked again here because the queued start runs later than installEngines' own
    // check.
    const bool homebrewMissing = !m_model.homebrewPath().has_value();
    if (homebrewMissing) {
        m_model.setInstallStatusMessage(QStringLiteral("Homebrew missing"));
        m_model.setInstallDetailMessage(QStringLiteral("Terminal will install Homebrew first, then the engines."));
    } else {
        m_model.setInstallStatusMessage(QStringLiteral("Opening Terminal installer"));
        m_model.setInstallDetailMessage(
            QStringLiteral("Terminal runs the install commands so any macOS prompts stay visible."));
    }
    const OpenFailure failure{QStringLiteral("Installer error: "), QStringLiteral("Installer failed to open.")};
    OpenedTerminal opened;
    try {
        // The script installs Homebrew first only when it is missing at this moment.
        opened = openTerminalInstaller(steps, false, homebrewMissing);
    } catch (const std::exception &error) {
        failToOpen(failure, errorMessage(error));
        // Only the engines path clears the IDs; the Homebrew path never set any.
        clearInstallingTools();
        return;
    }
    m_model.appendLog(QStringLiteral("Installer opened in Terminal. Velmora is following its progress."));
    monitorTerminalInstaller(installID, opened, failure, [this] { clearInstallingTools(); });
}

void EngineInstall::startTerminalHomebrew(quint64 installID)
{
    const OpenFailure failure{QStringLiteral("Homebrew installer error: "),
                              QStringLiteral("Homebrew installer failed to open.")};
    OpenedTerminal opened;
    try {
        opened = openTerminalInstaller({}, true, true);
    } catch (const std::exception &error) {
        failToOpen(failure, errorMessage(error));
        return;
    }
    m_model.appendLog(QStringLiteral("Homebrew installer opened in Terminal."));
    // No follow-up action: installHomebrew set no tool IDs to clear.
    monitorTerminalInstaller(installID, opened, failure, {});
}

EngineInstall::OpenedTerminal EngineInstall::openTerminalInstaller(const QList<InstallStep> &steps,
                                                                   bool installHomebrewOnly, bool includeHomebrewStep)
{
    const ModelDependencies &deps = m_model.m_deps;
    // The tracker provides the script path, the terminal output path and the status files that
    // polling reads.
    const TerminalInstallTracker tracker = TerminalInstallTracker::create(deps.temporaryDirectory);

    TerminalInstallerScript script;
    script.steps = steps;
    script.installHomebrewOnly = installHomebrewOnly;
    script.includeHomebrewStep = includeHomebrewStep;
    script.shell = deps.loginShell;
    script.homebrewInstallScriptURL = AppInfo::homebrewInstallScriptURL();
    QSaveFile file(tracker.scriptPath);
    // QSaveFile writes to a temporary file and replaces scriptPath only on commit, so a
    // half-written script never sits at that path.
    if (!file.open(QIODevice::WriteOnly) || file.write(script.text(tracker).toUtf8()) < 0 || !file.commit())
        throw PlatformError(QStringLiteral("The installer script could not be written: ") + file.errorString());

    if (!deps.launchTerminal)
        throw PlatformError(QStringLiteral("No terminal application is available."));
    // The terminal runs the login shell on the script, and its own output goes to
    // terminalOutputPath.
    const TerminalLaunch launch = deps.launchTerminal({deps.loginShell, tracker.scriptPath}, tracker.terminalOutputPath);
    // The install log tells which terminals were tried.
    for (const QString &attempt : launch.failedAttempts)
        m_model.appendInstallLine(attempt);
    // Failed attempts have already been logged. An empty terminal name means no terminal started,
    // and the caller's catch reports that.
    if (launch.terminal.isEmpty())
        throw PlatformError(QStringLiteral("No terminal could be started."));
    m_model.appendInstallLine(QStringLiteral("Started the terminal ") + launch.terminal + QLatin1Char('.'));
    return {tracker, launch};
}

void EngineInstall::monitorTerminalInstaller(quint64 installID, const OpenedTerminal &opened,
                                             const OpenFailure &failure, std::function<void()> then)
{
    // This state is shared by pollTerminal and terminalEndedUnstarted until the install ends or is
    // abandoned.
    m_terminal = std::make_unique<TerminalInstallProgress>(opened.tracker);
    m_launch = opened.launch;
    m_openFailure = failure;
    m_deadline = QDeadlineTimer(m_model.m_deps.timing.installerDeadline);
    // Clears the grace timer so one left from an earlier install cannot carry over.
    m_startGrace.reset();
    m_afterTerminal = std::move(then);
    pollTerminal(installID);
}

void EngineInstall::applyPoll(const TerminalInstallProgress::Poll &poll)
{
    if (poll.status) {
        m_model.setInstallStatusMessage(*poll.status);
        m_model.setInstallDetailMessage(kTerminalDetail);
    }
    if (poll.progress) {
        m_model.setInstallProgressCompleted(poll.progress->first);
        m_model.setInstallProgressTotal(poll.progress->second);
    }
    for (const QString &line : poll.newLogLines)
        m_model.appendInstallLine(line);
}

void EngineInstall::pollTerminal(quint64 installID)
{
    // Polling stops for good at shutdown, after the tracker is released, or once a newer install
    // has taken the counter.
    if (m_model.m_shutDown || !m_terminal || installID != m_installCounter)
        return;
    // The unstarted check runs before the tracker's own poll, so a terminal that never ran the
    // script fails instead of waiting for the deadline.
    if (const auto reason = terminalEndedUnstarted()) {
        m_terminal.reset();
        m_launch = {};
        failToOpen(m_openFailure, *reason);
        // Taking the callback out with exchange ensures it runs at most once.
        if (auto then = std::exchange(m_afterTerminal, {}))
            then();
        return;
    }
    applyPoll(m_terminal->poll());
    if (m_terminal->isDone()) {
        // A second poll after isDone collects status and log lines written between the first poll
        // and the done check.
        applyPoll(m_terminal->poll());
        // Success requires the exit text to be exactly "0".
        const bool succeeded = m_terminal->exitText() == QLatin1String("0");
        m_terminal.reset();
        m_launch = {};
        rescanAndFinish(succeeded,
                        succeeded ? QStringLiteral("Installer finished.") : QStringLiteral("Installer failed in Terminal."),
                        std::exchange(m_afterTerminal, {}));
        return;
    }
    if (m_deadline.hasExpired()) {
        // A window that opens even later installs nothing.
        m_terminal->tracker().disarm();
        m_terminal.reset();
        m_launch = {};
        m_model.appendLog(QStringLiteral("Installer timed out after 45 minutes without completing."));
        rescanAndFinish(false, QStringLiteral("Installer timed out."), std::exchange(m_afterTerminal, {}));
        return;
    }
    QPointer<ConverterViewModel> guard(&m_model);
    // The timer is bound to the model, so it is dropped if the model goes away first. The guard
    // checks this as well.
    QTimer::singleShot(m_model.m_deps.timing.installerPollInterval, &m_model, [guard, installID] {
        if (guard && guard->m_install)
            guard->m_install->pollTerminal(installID);
    });
}

std::optional<QString> EngineInstall::terminalEndedUnstarted()
{
    // A launch with no way to report its exit code is never judged as unstarted.
    if (!m_launch.exitCode)
        return std::nullopt;
    // Asked before looking for the script's first file, so that a terminal
    // that ran the script and then closed is never taken for one that failed.
    const std::optional<int> code = m_launch.exitCode();
    const TerminalInstallTracker &tracker = m_terminal->tracker();
    // No code means the terminal is still running. Any status file means the script did start.
    if (!code || QFile::exists(tracker.startPath) || QFile::exists(tracker.progressPath)
        || QFile::exists(tracker.donePath))
        return std::nullopt;
    QString reason;
    if (*code == 0) {
        // A terminal that hands the window to a server ends at once with
        // status 0, and the server opens the window: on a busy machine or at
        // its first start that can take a while.
        if (!m_startGrace) {
            // The grace timer starts on the first poll that sees a status-0 exit with no script
            // files, and later polls measure against it.
            m_startGrace = QDeadlineTimer(m_model.m_deps.timing.installerStartGrace);
            m_model.setInstallStatusMessage(QStringLiteral("Waiting for the terminal…"));
        }
        if (!m_startGrace->hasExpired())
            return std::nullopt;
        reason = QStringLiteral("The terminal ") + m_launch.terminal
            + QStringLiteral(" ended without starting the installer");
    } else {
        reason = QStringLiteral("The terminal ") + m_launch.terminal + QStringLiteral(" ended with exit code ")
            + QString::number(*code) + QStringLiteral(" before the installer started");
    }
    // Given up on: a window that opens later installs nothing and says so.
    // The script may have started just now, and is then followed after all.
    if (!tracker.disarm())
        return std::nullopt;
    // The last line of the first 64 KiB of the terminal's output is added to the reason.
    QFile output(tracker.terminalOutputPath);
    if (output.open(QIODevice::ReadOnly)) {
        const QStringList lines = TerminalInstallProgress::splitLines(QString::fromUtf8(output.read(64 * 1024)));
        if (!lines.isEmpty())
            reason += QStringLiteral(": ") + lines.last().trimmed();
    }
    return reason + QLatin1Char('.');
}

void EngineInstall::failToOpen(const OpenFailure &failure, const QString &reason)
{
    // The install log line carries the detail, and finishInstallProgress reports the short failure
    // message.
    m_model.appendInstallLine(failure.logPrefix + reason);
    m_model.finishInstallProgress(false, failure.message);
}

void EngineInstall::rescanAndFinish(bool succeeded, const QString &message, std::function<void()> then)
{
    QPointer<ConverterViewModel> guard(&m_model);
    // The rescan's completion may run after the model is gone, so it works only through the guard.
    m_model.refreshTools([guard, succeeded, message, then] {
        if (!guard)
            return;
        bool success = succeeded;
        QString text = message;
        if (success) {
            // Exit codes say the commands ran; only the rescan says the tools work.
            QStringList notWorking;
            // Catches a tool that was found but does not work after the install.
            for (const ToolStatus &status : guard->toolStatuses())
                if (guard->installingToolIDs().contains(status.tool.id) && !guard->isToolInstalled(status.tool.id))
                    notWorking << status.tool.name;
            // Catches an ID with no status at all. Its display name comes from EngineTool::lookup.
            for (const QString &id : guard->installingToolIDs())
                if (!guard->status(id))
                    notWorking << EngineTool::lookup(id).name;
            if (!notWorking.isEmpty()) {
                success = false;
                text = QStringLiteral("Still not working after the install: ") + notWorking.join(QStringLiteral(", "))
                    + QLatin1Char('.');
                guard->appendLog(text);
            }
        }
        // Any follow-up action, such as clearing the installing IDs, runs after the report so the
        // rescan can still read those IDs.
        guard->finishInstallProgress(success, text);
        if (then)
            then();
    });
}

void EngineInstall::clearInstallingTools()
{
    // Clearing the set tells the model no tool is being installed any more.
    m_model.setInstallingToolIDs({});
}
