/*
 * Wires ModelDependencies to the real services. Most members are thin lambdas that forward to
 * ConversionEngine, CommandRunner, BubblewrapCheck, the catalog stores and TerminalLauncher. The
 * Homebrew lookup and the mail query are built on the same runCommand, so they also run with the
 * user's environment, and they take their limits from the default timing. The settings store, the
 * arguments, scansAtStart and the timing keep their default values.
 */
#include "app/ModelDependencies.h"

#include "app/AppInfo.h"
#include "app/HomebrewLocator.h"
#include "app/MailHandlerQuery.h"
#include "app/TerminalLauncher.h"
#include "core/ConversionEngine.h"
#include "core/catalog/CatalogStore.h"
#include "core/catalog/LegalNoticeStore.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"

#include <QDir>
#include <QFileInfo>

ModelDependencies ModelDependencies::standard()
{
    ModelDependencies deps;
    // The model runs shells, the package manager's installs, the terminal
    // launcher and the mail handler query: programs of the user's session
    // that need the user's environment (HOME, proxies, the display), never
    // an engine on a user's file.
    deps.runCommand = [](const QString &executable, const QStringList &arguments, std::optional<double> timeout,
                         LineCallback onStdoutLine, LineCallback onStderrLine, std::stop_token stopToken) {
        // Every command run through the model gets the user's environment, unlike the engines,
        // which the engine itself starts.
        return CommandRunner::run(executable, arguments, timeout, std::move(onStdoutLine), std::move(onStderrLine),
                                  stopToken, ChildEnvironment::user());
    };
    deps.terminateAllProcessGroups = [] { CommandRunner::terminateAllProcessGroups(); };
    // Chosen once, when standard() runs, and set before the Homebrew locator below copies it.
    deps.loginShell = QFileInfo(QStringLiteral("/bin/zsh")).isExecutable() ? QStringLiteral("/bin/zsh")
                                                                             : QStringLiteral("/bin/bash");
    // QDir::tempPath follows TMPDIR when it is set, else /tmp.
    deps.temporaryDirectory = QDir::tempPath();

    deps.checkTools = [](const ToolPaths &toolPaths, std::stop_token stopToken) {
        return ConversionEngine::checkTools(toolPaths, stopToken);
    };
    deps.locateTools = [](const ToolPaths &toolPaths) { return ConversionEngine::locateTools(toolPaths); };
    deps.checkSandbox = [] { return BubblewrapCheck::refresh(); };
    // The locator keeps copies of the shell, the runner and the timeout, so changing
    // deps.loginShell or deps.runCommand later does not reach it.
    deps.detectPackageManager = [locator = HomebrewLocator(deps.loginShell, deps.runCommand,
                                                           deps.timing.homebrewLookupTimeout)](std::stop_token stop) {
        return locator.locate(stop);
    };
    deps.supportAssessment = [](const Conversion &conversion, const QSet<QString> &installedTools) {
        return ConversionEngine::supportAssessment(conversion, installedTools);
    };
    deps.convert = [](const ConversionRequest &request, LogCallback log, ProgressCallback progress,
                      std::stop_token stopToken) {
        // Unpacks the request into the engine's positional arguments; the callbacks and the token
        // pass through.
        return ConversionEngine::convert(request.input, request.conversion, request.outputDirectory,
                                         request.installedTools, request.toolPaths, std::move(log),
                                         std::move(progress), stopToken);
    };
    deps.loadCatalog = [] { return CatalogStore::load(); };
    deps.loadLegalNotices = [] { return LegalNoticeStore::load(); };
    deps.removeStaleTemporaryItems = [] { ConversionEngine::removeStaleTemporaryItems(); };

    deps.launchTerminal = [](const QStringList &command, const QString &outputPath) {
        // A fresh TerminalLauncher for each launch.
        return TerminalLauncher().launch(command, outputPath);
    };
    deps.interaction = UserInteraction::headless();
    deps.files = FileAccess::standard();
    // Like the locator, the query holds its own copy of the runner and the mail timeout.
    deps.hasMailHandler = [query = MailHandlerQuery(deps.runCommand, deps.timing.mailHandlerTimeout)] {
        return query.hasHandler();
    };
    deps.updateFeedURL = AppInfo::updateFeedURL();
    return deps;
}
