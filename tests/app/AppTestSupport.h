#pragma once

// Fakes and fixtures shared by the application model's tests.
#include "app/ConverterViewModel.h"
#include "app/ModelDependencies.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

// Stands in for the desktop: records what the model asked and answers as told.
struct FakeDesktop {
    QList<OpenPanelRequest> panels;
    QList<QList<QUrl>> panelAnswers;  // taken in order; none left: cancelled
    QList<AlertRequest> alerts;
    QList<int> alertAnswers;          // taken in order; none left: -1
    QStringList clipboard;
    QList<QUrl> opened;
    bool openSucceeds = true;
    QList<QList<QUrl>> revealed;

    UserInteraction interaction()
    {
        UserInteraction ui;
        ui.runOpenPanel = [this](const OpenPanelRequest &request) {
            panels << request;
            return panelAnswers.isEmpty() ? QList<QUrl>() : panelAnswers.takeFirst();
        };
        ui.runAlert = [this](const AlertRequest &alert) {
            alerts << alert;
            return alertAnswers.isEmpty() ? -1 : alertAnswers.takeFirst();
        };
        ui.setClipboardText = [this](const QString &text) { clipboard << text; };
        ui.openUrl = [this](const QUrl &url) {
            opened << url;
            return openSucceeds;
        };
        ui.revealInFileManager = [this](const QList<QUrl> &files) {
            revealed << files;
            return true;
        };
        return ui;
    }
};

// One status per known tool: working at /usr/bin/<id> unless listed as
// missing, or broken with the given problem.
inline QList<ToolStatus> toolStatuses(const QSet<QString> &missing = {}, const QHash<QString, QString> &broken = {})
{
    QList<ToolStatus> statuses;
    for (const EngineTool &tool : EngineTool::definitions()) {
        ToolStatus status{tool, QStringLiteral("/usr/bin/") + tool.id, std::nullopt};
        if (missing.contains(tool.id))
            status.resolvedPath.reset();
        else if (broken.contains(tool.id))
            status.problem = broken.value(tool.id);
        statuses << status;
    }
    return statuses;
}

// Every installable engine missing, the system tools working.
inline QSet<QString> allEngineIDs()
{
    QSet<QString> ids;
    for (const EngineTool &tool : EngineTool::definitions())
        if (!tool.isSystemTool)
            ids.insert(tool.id);
    return ids;
}

// A catalog entry made up by a test.
inline Conversion makeConversion(const QString &id, const QStringList &route, const QString &category,
                                 ConversionKind kind = ConversionKind::direct)
{
    Conversion c;
    c.id = id;
    c.source = route.first();
    c.target = route.last();
    c.route = route;
    c.kind = kind;
    c.category = category;
    c.steps = route.size() - 1;
    return c;
}

// Dependencies for a model without a window or real engines: settings in
// `folder`, every tool working, Homebrew found, the real catalog and core.
inline ModelDependencies testDependencies(const QString &folder, FakeDesktop &desktop)
{
    ModelDependencies deps = ModelDependencies::standard();
    deps.settingsStore = AppSettingsStore(QDir(folder).filePath(QStringLiteral("settings.ini")));
    deps.interaction = desktop.interaction();
    deps.arguments = {QStringLiteral("velmora")};
    deps.checkTools = [](const ToolPaths &, std::stop_token) { return toolStatuses(); };
    // A first launch shows nothing located until its first scan.
    deps.locateTools = {};
    // Engines run confined unless a test says otherwise.
    deps.checkSandbox = [] { return std::optional<QString>(); };
    deps.detectPackageManager = [](std::stop_token) { return std::optional<QString>(QStringLiteral("/usr/local/bin/brew")); };
    deps.temporaryDirectory = folder;
    deps.hasMailHandler = [] { return false; };
    deps.terminateAllProcessGroups = [] {};
    return deps;
}

// Waits until the first engine scan has been applied.
inline bool waitForFirstScan(ConverterViewModel &model)
{
    return QTest::qWaitFor([&] { return model.hasScannedEngines() && !model.isScanningEngines(); }, 60000);
}

// Lets a test decide when each blocking call of a fake returns and with
// what. Calls are told apart by a key the fake derives from its arguments.
template <typename Result>
class Gate {
public:
    // Called by the fake (any thread): waits until `key` is released, or
    // gives up with an empty result when the caller is stopped.
    Result pass(const QString &key, std::stop_token stop = {})
    {
        std::unique_lock lock(m_lock);
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_results.contains(key); });
        return m_results.value(key);
    }
    void release(const QString &key, Result result)
    {
        std::lock_guard lock(m_lock);
        m_results.insert(key, std::move(result));
        m_changed.notify_all();
    }
    // Waits (handling events) until `count` calls have arrived.
    bool waitForCalls(int count)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(m_lock);
                return m_calls >= count;
            },
            60000);
    }

private:
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    int m_calls = 0;
    QHash<QString, Result> m_results;
};

// A support assessment from a table: conversion id -> tool ids its route
// needs (an id "!" marks a hop nothing can perform).
inline std::function<ConversionSupportAssessment(const Conversion &, const QSet<QString> &)>
tableAssessment(const QHash<QString, QStringList> &table)
{
    return [table](const Conversion &conversion, const QSet<QString> &) {
        ConversionSupportAssessment assessment;
        for (const QString &id : table.value(conversion.id)) {
            if (id == QLatin1String("!"))
                assessment.unsupportedSteps << UnsupportedConversionStep{conversion.source, conversion.target};
            else
                assessment.requirements << ConversionToolRequirement{EngineTool::lookup(id), "needed"};
        }
        return assessment;
    };
}
