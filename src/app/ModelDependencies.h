#pragma once

#include "app/AppSettingsStore.h"
#include "app/ConversionRequest.h"
#include "app/FileAccess.h"
#include "app/ModelTiming.h"
#include "app/TerminalLaunch.h"
#include "app/UserInteraction.h"
#include "core/EngineTool.h"
#include "core/SupportAssessment.h"
#include "core/catalog/ConversionCatalog.h"
#include "core/process/CommandResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stop_token>

// Everything the model reaches outside itself, handed to its constructor.
// standard() gives the real services; a test replaces one member to provoke
// one failure or to stand in for the desktop.
struct ModelDependencies {
    using LineCallback = std::function<void(const QString &)>;

    // Settings and the "welcomeShown" flag.
    AppSettingsStore settingsStore;

    // --- conversion core (called off the main thread unless noted) -------------
    // One status per known tool, in registry order.
    std::function<QList<ToolStatus>(const ToolPaths &, std::stop_token)> checkTools;
    // Where each tool lies, from file checks alone: what a first launch shows
    // until its first scan ends. Called on the main thread.
    std::function<QList<ToolStatus>(const ToolPaths &)> locateTools;
    // Why engines would run without their sandbox, or none when bubblewrap
    // makes one, asked again at every scan and kept as the answer the engines
    // act on (see BubblewrapCheck::refresh); called off the main thread.
    std::function<std::optional<QString>()> checkSandbox;
    // The Homebrew executable, or none (see HomebrewLocator).
    std::function<std::optional<QString>(std::stop_token)> detectPackageManager;
    // Pure; called on the main thread, and once for the whole catalog on a
    // worker at start.
    using SupportAssessment = std::function<ConversionSupportAssessment(const Conversion &, const QSet<QString> &)>;
    SupportAssessment supportAssessment;
    // Converts one file; returns the output path. The two callbacks are
    // delivered on the main thread. Throws ConversionFailure or another
    // std::exception.
    std::function<QString(const ConversionRequest &, LogCallback log, ProgressCallback progress, std::stop_token)>
        convert;
    // The catalog (throws on failure) and the legal notices text; main thread.
    std::function<ConversionCatalog()> loadCatalog;
    std::function<QString()> loadLegalNotices;
    // Removes this user's stale temporary items; run once at start, off the
    // main thread.
    std::function<void()> removeStaleTemporaryItems;

    // --- processes --------------------------------------------------------------
    // The one process runner (see CommandRunner::run).
    std::function<CommandResult(const QString &executable, const QStringList &arguments,
                                std::optional<double> timeout, LineCallback onStdoutLine,
                                LineCallback onStderrLine, std::stop_token)>
        runCommand;
    // Stops every process group still running; called when the application quits.
    std::function<void()> terminateAllProcessGroups;
    // Opens a terminal window running `command` (program and arguments),
    // detached from the application, its own messages going to `outputPath`.
    // Returns the terminal started (none when every one failed to start) and
    // the ones that failed; throws PlatformError when none is installed.
    std::function<TerminalLaunch(const QStringList &command, const QString &outputPath)> launchTerminal;
    // The login shell used for Homebrew ("/bin/zsh" when present, else "/bin/bash").
    QString loginShell;
    // The folder in which the Terminal installer's folder is made.
    QString temporaryDirectory;

    // --- desktop ----------------------------------------------------------------
    UserInteraction interaction;
    FileAccess files;
    // Whether some program handles mailto: links; called off the main thread.
    std::function<bool()> hasMailHandler;

    // --- the rest ---------------------------------------------------------------
    ModelTiming timing;
    // Whether the model starts its first engine scan by itself once the event
    // loop runs. The application turns it off and starts the scan once the
    // window has settled, so that the checks' processes do not slow it.
    bool scansAtStart = true;
    // The launch's options the model looks at ("--render-screenshots FOLDER"),
    // filled by the application; files given on the command line stay out,
    // as there may be thousands. Empty in standard().
    QStringList arguments;
    // The update feed.
    QUrl updateFeedURL;

    // The real services, with a headless UserInteraction for the window to replace.
    static ModelDependencies standard();
};
