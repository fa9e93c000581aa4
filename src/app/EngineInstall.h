#pragma once

#include "app/InstallStep.h"
#include "app/TerminalLaunch.h"
#include "app/TerminalInstallProgress.h"
#include "app/TerminalInstallTracker.h"
#include "app/WorkerThread.h"
#include "core/EngineTool.h"
#include "core/process/CommandResult.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ConverterViewModel;

// Installs and repairs engines for the model: through Homebrew commands run
// one after another in the background, or, when the user may have to answer
// prompts (no Homebrew yet, a cask, cpanm), through a script in a terminal
// window whose status files are followed. An install succeeds only when every
// tool it was for works after the rescan that ends it.
class EngineInstall {
public:
    explicit EngineInstall(ConverterViewModel &model);
    ~EngineInstall();

    void installEngines(const QList<ToolStatus> &statuses);
    void installHomebrew();
    // The application quits: stop following and end the running command. A
    // terminal installer whose script has not started yet installs nothing.
    void shutdown();

    // Missing with an install command, or broken with a repair command.
    static bool isActionable(const ToolStatus &status);
    // One step per status that has a command; a repeated command is dropped.
    static QList<InstallStep> orderedUniqueInstallSteps(const QList<ToolStatus> &statuses);
    // Put before every background command: Homebrew on PATH, or exit 127.
    static QString commandPreamble();
    // The first line of the Terminal confirmation's explanation.
    static QString terminalReason(bool homebrewMissing, const QList<InstallStep> &steps);
    static QString homebrewTerminalReason();

private:
    struct StepOutcome {
        std::optional<CommandResult> result;
        QString error;  // when the command could not run
    };

    bool confirmTerminalAutomation(const QString &reason);
    void runBackgroundStep(quint64 installID, QList<InstallStep> steps, qsizetype index);
    void backgroundStepFinished(quint64 installID, const QList<InstallStep> &steps, qsizetype index,
                                const StepOutcome &outcome);
    void startTerminalEngines(quint64 installID, const QList<InstallStep> &steps);
    void startTerminalHomebrew(quint64 installID);
    // What an installer that never started reports.
    struct OpenFailure {
        QString logPrefix;  // "Installer error: "
        QString message;    // "Installer failed to open."
    };
    struct OpenedTerminal {
        TerminalInstallTracker tracker;
        TerminalLaunch launch;
    };

    OpenedTerminal openTerminalInstaller(const QList<InstallStep> &steps, bool installHomebrewOnly,
                                         bool includeHomebrewStep);
    void monitorTerminalInstaller(quint64 installID, const OpenedTerminal &opened, const OpenFailure &failure,
                                  std::function<void()> then);
    // The terminal ended without ever running the script (it could not open
    // a window, or it ended with status 0 and no script showed up in time):
    // the reason, else nothing.
    std::optional<QString> terminalEndedUnstarted();
    // Finishes an install whose installer did not open. The reason goes to
    // the install log, which the Installing sheet shows, and so also to the
    // activity log.
    void failToOpen(const OpenFailure &failure, const QString &reason);
    void pollTerminal(quint64 installID);
    void applyPoll(const TerminalInstallProgress::Poll &poll);
    // Rescans, then finishes: successful only when every tool being
    // installed works now.
    void rescanAndFinish(bool succeeded, const QString &message, std::function<void()> then);
    void clearInstallingTools();

    ConverterViewModel &m_model;
    quint64 m_installCounter = 0;
    std::stop_source m_stop;
    WorkerThread m_worker;

    // The Terminal install being followed.
    std::unique_ptr<TerminalInstallProgress> m_terminal;
    TerminalLaunch m_launch;
    OpenFailure m_openFailure;
    QDeadlineTimer m_deadline;
    // Set once the terminal has ended with status 0 before the script ran.
    std::optional<QDeadlineTimer> m_startGrace;
    std::function<void()> m_afterTerminal;
};
