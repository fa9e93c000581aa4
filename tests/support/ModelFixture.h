#pragma once

// A real ConverterViewModel whose outside world is scripted: the engine scan
// answers from a list the test sets, Homebrew is found or not, the desktop
// (clipboard, links, alerts, panels) is recorded, and settings live in a file
// of the test's own. Conversions use the real engines.
#include "app/ConverterViewModel.h"
#include "app/ModelDependencies.h"
#include "core/EngineTool.h"

#include <QList>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <memory>

class ModelFixture {
public:
    // What the scripted world answers and what it saw.
    struct World {
        QMutex lock;
        QList<ToolStatus> statuses;           // what checkTools reports
        std::optional<QString> homebrew;      // what the Homebrew lookup finds
        std::optional<QString> sandboxProblem; // why engines would run unconfined
        QString clipboard;
        QList<QUrl> openedUrls;
        QList<AlertRequest> alerts;
        int alertAnswer = 0;                  // the button every alert ends with
        QList<QUrl> openPanelAnswer;
        QStringList installCommands;          // background install scripts run
        // What a background install does: it may print lines through the
        // callback, block, or change the statuses.
        std::function<void(const std::function<void(const QString &)> &print)> onInstall;
        QList<QStringList> terminalLaunches;  // Terminal installers opened
        int installExitCode = 0;
    };

    // Every known tool working, found in /usr/bin.
    static QList<ToolStatus> readyStatuses()
    {
        QList<ToolStatus> statuses;
        for (const EngineTool &tool : EngineTool::definitions())
            statuses.append(ToolStatus{tool, QStringLiteral("/usr/bin/") + tool.id, std::nullopt});
        return statuses;
    }
    // The same with one tool not found.
    static QList<ToolStatus> withMissing(QList<ToolStatus> statuses, const QStringList &ids)
    {
        for (ToolStatus &status : statuses)
            if (ids.contains(status.tool.id)) {
                status.resolvedPath.reset();
                status.problem.reset();
            }
        return statuses;
    }
    // The same with one tool found but failing its start check.
    static QList<ToolStatus> withBroken(QList<ToolStatus> statuses, const QString &id, const QString &problem)
    {
        for (ToolStatus &status : statuses)
            if (status.tool.id == id)
                status.problem = problem;
        return statuses;
    }

    explicit ModelFixture(const QString &settingsFile) : world(std::make_shared<World>()), m_settingsFile(settingsFile)
    {
        world->statuses = readyStatuses();
        world->homebrew = QStringLiteral("/usr/local/bin/brew");
    }

    ModelDependencies dependencies(const QStringList &arguments = {QStringLiteral("velmora")}) const
    {
        ModelDependencies deps = ModelDependencies::standard();
        deps.settingsStore = AppSettingsStore(m_settingsFile);
        deps.arguments = arguments;
        const std::shared_ptr<World> w = world;
        deps.checkTools = [w](const ToolPaths &, std::stop_token) {
            QMutexLocker lock(&w->lock);
            return w->statuses;
        };
        deps.locateTools = {}; // nothing is located before the first scan
        deps.checkSandbox = [w] {
            QMutexLocker lock(&w->lock);
            return w->sandboxProblem;
        };
        deps.detectPackageManager = [w](std::stop_token) {
            QMutexLocker lock(&w->lock);
            return w->homebrew;
        };
        const auto realRun = deps.runCommand;
        const QString shell = deps.loginShell;
        deps.runCommand = [w, realRun, shell](const QString &executable, const QStringList &arguments,
                                              std::optional<double> timeout, ModelDependencies::LineCallback out,
                                              ModelDependencies::LineCallback err, std::stop_token stop) {
            // Background installs run "<login shell> -lc <script>": answer them here.
            if (executable == shell && arguments.size() == 2 && arguments.first() == QLatin1String("-lc")) {
                std::function<void(const std::function<void(const QString &)> &)> onInstall;
                int exitCode = 0;
                {
                    QMutexLocker lock(&w->lock);
                    w->installCommands.append(arguments.last());
                    onInstall = w->onInstall;
                    exitCode = w->installExitCode;
                }
                const std::function<void(const QString &)> print = [out](const QString &line) {
                    if (out)
                        out(line);
                };
                print(QStringLiteral("==> Pouring bottle"));
                if (onInstall)
                    onInstall(print);
                return CommandResult{exitCode, QString(), QString(), false};
            }
            return realRun(executable, arguments, timeout, std::move(out), std::move(err), stop);
        };
        deps.interaction.setClipboardText = [w](const QString &text) { w->clipboard = text; };
        deps.interaction.openUrl = [w](const QUrl &url) {
            w->openedUrls.append(url);
            return true;
        };
        deps.interaction.runAlert = [w](const AlertRequest &alert) {
            w->alerts.append(alert);
            return w->alertAnswer;
        };
        deps.interaction.runOpenPanel = [w](const OpenPanelRequest &) { return w->openPanelAnswer; };
        deps.interaction.revealInFileManager = [](const QList<QUrl> &) { return true; };
        deps.hasMailHandler = [] { return false; };
        deps.launchTerminal = [w](const QStringList &command, const QString &) {
            QMutexLocker lock(&w->lock);
            w->terminalLaunches.append(command);
            return TerminalLaunch{QStringLiteral("terminal"), {}, {}};
        };
        return deps;
    }

    // A model whose first engine scan has finished.
    std::unique_ptr<ConverterViewModel> scannedModel(const QStringList &arguments = {QStringLiteral("velmora")}) const
    {
        auto model = std::make_unique<ConverterViewModel>(dependencies(arguments));
        QSignalSpy scanned(model.get(), &ConverterViewModel::engineScanFinished);
        if (!model->hasScannedEngines() && !scanned.wait(20000))
            qWarning("the first engine scan did not finish");
        return model;
    }

    void setStatuses(const QList<ToolStatus> &statuses) const
    {
        QMutexLocker lock(&world->lock);
        world->statuses = statuses;
    }

    std::shared_ptr<World> world;

private:
    QString m_settingsFile;
};
