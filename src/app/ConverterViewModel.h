#pragma once

#include "app/ActiveSheet.h"
#include "app/AppSettings.h"
#include "app/DroppedItemProvider.h"
#include "app/EnginePrompt.h"
#include "app/FolderExpander.h"
#include "app/ModelDependencies.h"
#include "app/QueueItem.h"
#include "core/EngineTool.h"
#include "core/catalog/CatalogReadinessSummary.h"
#include "core/catalog/CategoryReadinessStat.h"
#include "core/catalog/CategoryStat.h"
#include "core/catalog/Conversion.h"
#include "core/catalog/ConversionCatalog.h"
#include "core/catalog/ConversionCategory.h"
#include "core/catalog/ConversionKindFilter.h"
#include "core/catalog/ConversionReadiness.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class CatalogBrowser;
class ConversionRun;
class EngineScan;
class EngineInstall;
class QNetworkAccessManager;
class QThreadPool;

// The application's one model object: catalog, settings, file queue and its
// conversion run, engine statuses with the readiness memo tables, engine
// installation and the activity log. Lives on the main thread; every
// published property is read and written there, and every assignment emits
// its NOTIFY signal and changed(), also when the value is unchanged.
// Background work gets value copies and posts its results back.
class ConverterViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QList<QueueItem> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(std::optional<QString> selectedConversionID READ selectedConversionID WRITE setSelectedConversionID
                   NOTIFY selectedConversionIDChanged)
    Q_PROPERTY(ConversionCategory selectedCategory READ selectedCategory WRITE setSelectedCategory
                   NOTIFY selectedCategoryChanged)
    Q_PROPERTY(ConversionKindFilter kindFilter READ kindFilter WRITE setKindFilter NOTIFY kindFilterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)
    Q_PROPERTY(bool isConverting READ isConverting NOTIFY isConvertingChanged)
    Q_PROPERTY(double overallProgress READ overallProgress NOTIFY overallProgressChanged)
    Q_PROPERTY(std::optional<QUrl> outputDirectory READ outputDirectory WRITE setOutputDirectory
                   NOTIFY outputDirectoryChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> resultMessage READ resultMessage NOTIFY resultMessageChanged)
    Q_PROPERTY(std::optional<ActiveSheet> activeSheet READ activeSheet WRITE setActiveSheet NOTIFY activeSheetChanged)
    Q_PROPERTY(QList<ToolStatus> toolStatuses READ toolStatuses NOTIFY toolStatusesChanged)
    Q_PROPERTY(bool isScanningEngines READ isScanningEngines NOTIFY isScanningEnginesChanged)
    Q_PROPERTY(bool isInstallingEngines READ isInstallingEngines NOTIFY isInstallingEnginesChanged)
    Q_PROPERTY(QSet<QString> installingToolIDs READ installingToolIDs NOTIFY installingToolIDsChanged)
    Q_PROPERTY(std::optional<QString> homebrewPath READ homebrewPath NOTIFY homebrewPathChanged)
    Q_PROPERTY(std::optional<QString> sandboxProblem READ sandboxProblem NOTIFY sandboxProblemChanged)
    Q_PROPERTY(std::optional<QString> installStatusMessage READ installStatusMessage NOTIFY installStatusMessageChanged)
    Q_PROPERTY(std::optional<QString> installDetailMessage READ installDetailMessage NOTIFY installDetailMessageChanged)
    Q_PROPERTY(int installProgressCompleted READ installProgressCompleted NOTIFY installProgressCompletedChanged)
    Q_PROPERTY(int installProgressTotal READ installProgressTotal NOTIFY installProgressTotalChanged)
    Q_PROPERTY(bool installUsesTerminal READ installUsesTerminal NOTIFY installUsesTerminalChanged)
    Q_PROPERTY(QStringList installLog READ installLog NOTIFY installLogChanged)
    Q_PROPERTY(std::optional<bool> installSucceeded READ installSucceeded NOTIFY installSucceededChanged)

public:
    using Dependencies = ModelDependencies;

    // Loads the settings, the catalog (an empty one and the error text when it
    // cannot be loaded) and the legal notices, selects the first conversion
    // and starts the first engine scan.
    explicit ConverterViewModel(Dependencies dependencies = Dependencies::standard(), QObject *parent = nullptr);
    // Stops what still runs in the background (see shutdown()).
    ~ConverterViewModel() override;

    // When the application quits (connected to aboutToQuit): stops the
    // conversion run, ends every process group still running and waits for
    // the background threads. Idempotent; the model does nothing afterwards.
    void shutdown();

    // --- constants ----------------------------------------------------------------
    const ConversionCatalog &catalog() const { return m_catalog; }
    const QString &legalNoticeText() const { return m_legalNoticeText; }

    // --- published state ------------------------------------------------------------
    const AppSettings &settings() const { return m_settings; }
    // Replaces the settings in memory only: neither saved nor rescanned.
    void setSettings(const AppSettings &settings);
    const QList<QueueItem> &queue() const { return m_queue; }
    const std::optional<QString> &selectedConversionID() const { return m_selectedConversionID; }
    void setSelectedConversionID(const std::optional<QString> &id);
    ConversionCategory selectedCategory() const { return m_selectedCategory; }
    // Each assignment re-picks the default conversion.
    void setSelectedCategory(ConversionCategory category);
    ConversionKindFilter kindFilter() const { return m_kindFilter; }
    // Each assignment re-picks the default conversion.
    void setKindFilter(ConversionKindFilter filter);
    const QString &searchText() const { return m_searchText; }
    // Each assignment re-picks the default conversion.
    void setSearchText(const QString &text);
    const QStringList &logLines() const { return m_logLines; }
    bool isConverting() const { return m_isConverting; }
    double overallProgress() const { return m_overallProgress; }
    // The output folder chosen for this launch (never saved).
    const std::optional<QUrl> &outputDirectory() const { return m_outputDirectory; }
    void setOutputDirectory(const std::optional<QUrl> &folder);
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &resultMessage() const { return m_resultMessage; }
    const std::optional<ActiveSheet> &activeSheet() const { return m_activeSheet; }
    void setActiveSheet(const std::optional<ActiveSheet> &sheet);
    const QList<ToolStatus> &toolStatuses() const { return m_toolStatuses; }
    bool isScanningEngines() const { return m_isScanningEngines; }
    // Whether a scan of this launch has ended (the statuses before it are the
    // last launch's).
    bool hasScannedEngines() const { return m_hasScannedEngines; }
    bool isInstallingEngines() const { return m_isInstallingEngines; }
    const QSet<QString> &installingToolIDs() const { return m_installingToolIDs; }
    const std::optional<QString> &homebrewPath() const { return m_homebrewPath; }
    // Why engines run without their sandbox on this machine, as the last
    // scan found; none when they run confined.
    const std::optional<QString> &sandboxProblem() const { return m_sandboxProblem; }
    // The line that says so in the engines' panel, Engine Setup and the
    // activity log; none when engines run confined.
    std::optional<QString> confinementNotice() const;
    const std::optional<QString> &installStatusMessage() const { return m_installStatusMessage; }
    const std::optional<QString> &installDetailMessage() const { return m_installDetailMessage; }
    int installProgressCompleted() const { return m_installProgressCompleted; }
    int installProgressTotal() const { return m_installProgressTotal; }
    bool installUsesTerminal() const { return m_installUsesTerminal; }
    const QStringList &installLog() const { return m_installLog; }
    const std::optional<bool> &installSucceeded() const { return m_installSucceeded; }

    // The first queued file, or none.
    std::optional<QUrl> selectedFile() const;

    // --- engine scan and readiness ---------------------------------------------------
    // Starts an engine scan. `done` runs on the main thread once the newest
    // scan's results are in place (a scan overtaken by a newer one waits for it).
    void refreshTools(std::function<void()> done = {});
    int brokenToolCount() const;
    int missingToolCount() const;
    int installedToolCount() const;
    std::optional<ToolStatus> status(const QString &toolID) const;
    bool isToolInstalled(const QString &toolID) const;
    std::optional<QString> resolvedPath(const QString &toolID) const;
    // Missing with an install command, or broken with a repair command.
    QList<ToolStatus> actionableToolStatuses() const;
    // The working tools, system tools included.
    const QSet<QString> &installedToolIDs() const;
    ConversionReadiness readiness(const Conversion &conversion) const;
    bool worksWithMacOSAlone(const Conversion &conversion) const;
    int conversionsUnlocked(const QSet<QString> &toolIDs) const;

    // --- catalog browsing and conversion choice ---------------------------------------
    QList<Conversion> sourceFilteredConversions() const;
    const QList<Conversion> &visibleConversions() const;
    CatalogReadinessSummary visibleReadinessSummary() const;
    CatalogReadinessSummary catalogSummary() const;
    QString scopedSummary() const;
    CatalogReadinessSummary readinessSummary(const QList<Conversion> &conversions) const;
    QList<CategoryReadinessStat> categoryReadinessStats() const;
    QList<CategoryStat> categoryStats(const QList<Conversion> &conversions) const;
    void resetFilters();
    void pickDefaultConversion();
    std::optional<Conversion> selectedConversion() const;
    std::optional<Conversion> conversion(const QString &sourceExtension, const QString &target) const;
    QList<ConversionToolRequirement> missingSelectedToolRequirements() const;

    // --- file queue -----------------------------------------------------------------
    // Queues files and the regular files inside folders.
    void addFiles(const QList<QUrl> &urls);
    // "Add Files…": one panel for files and folders.
    void pickFiles();
    // A drop: false when no item carries a file URL; otherwise the items load
    // in the background and each is added when it arrives.
    bool acceptDroppedFileProviders(const DroppedItemProviders &providers);
    // The same for the URLs of a drop's mime data.
    bool acceptDroppedUrls(const QList<QUrl> &urls);
    void clearQueue();
    void removeQueueItem(const QUuid &id);
    // Lower-cased extensions of the queued files, first-seen order.
    QStringList queueFormats() const;

    // --- conversion run --------------------------------------------------------------
    void convert(bool skipEngineCheck = false);
    void stopConversion();
    bool canConvert() const;
    QList<QUrl> completedOutputs() const;
    QString outputDescription() const;
    void chooseOutputDirectory();
    // Shows files selected in the file manager ("Show in Finder").
    void revealInFileManager(const QList<QUrl> &files);

    // --- application information -------------------------------------------------------
    void checkForUpdates();
    void reportProblem();

    // Whether the application may quit now. An engine install run in the
    // background would die with Velmora half done, so the user is asked
    // first; one in a terminal window goes on by itself.
    bool mayQuit();
    // Opens a link; when that fails, puts it on the clipboard and says so.
    void openLink(const QUrl &url);
    // Records that the user answered the welcome sheet.
    void markWelcomeShown();

    // --- engine installation --------------------------------------------------------------
    void installEngines(const QList<ToolStatus> &statuses);
    void installAndConvert(const EnginePrompt &prompt);
    void installMissingForSelection();
    void installHomebrew();
    void copyInstallCommand(const ToolStatus &status);
    void copyAllMissingInstallCommands();
    void copyMissingInstallCommands();
    bool showsInstallProgress() const;
    std::optional<double> installProgressFraction() const;
    void openWebsite(const EngineTool &tool);
    void openSystemSettings(const QString &address);

    // --- settings actions -------------------------------------------------------------------
    void chooseDefaultOutputDirectory();
    void clearDefaultOutputDirectory();
    void setOutputLocationPreference(OutputLocationPreference preference);
    void chooseEnginePath(const EngineTool &tool);
    void clearEnginePath(const EngineTool &tool);
    void setEnginePathOverride(const QString &toolID, const QString &path);
    void resetSettings();

signals:
    // Emitted by every assignment to a published property.
    void changed();

    void settingsChanged();
    void queueChanged();
    void selectedConversionIDChanged();
    void selectedCategoryChanged();
    void kindFilterChanged();
    void searchTextChanged();
    void logLinesChanged();
    void isConvertingChanged();
    void overallProgressChanged();
    void outputDirectoryChanged();
    void errorMessageChanged();
    void resultMessageChanged();
    void activeSheetChanged();
    void toolStatusesChanged();
    void isScanningEnginesChanged();
    void isInstallingEnginesChanged();
    void installingToolIDsChanged();
    void homebrewPathChanged();
    void sandboxProblemChanged();
    void installStatusMessageChanged();
    void installDetailMessageChanged();
    void installProgressCompletedChanged();
    void installProgressTotalChanged();
    void installUsesTerminalChanged();
    void installLogChanged();
    void installSucceededChanged();

    // The newest engine scan's results are in place.
    void engineScanFinished();
    // A conversion run has ended (its summary is in resultMessage).
    void conversionRunFinished();
    // An install (engines or Homebrew) has ended.
    void installFinished(bool success);
    // An update check has shown its alert.
    void updateCheckFinished();
    // A problem report has been opened or put on the clipboard.
    void problemReportFinished();

private:
    friend class ConversionRun;
    friend class EngineScan;
    friend class EngineInstall;

    template <typename T>
    void assign(T &member, const T &value, void (ConverterViewModel::*notify)());

    void appendLog(const QString &line);
    void logFolderCuts(const QList<FolderExpander::Cut> &cuts, qsizetype limit);
    void setQueue(const QList<QueueItem> &queue);
    void setLogLines(const QStringList &lines);
    void setIsConverting(bool converting);
    void setOverallProgress(double progress);
    void setErrorMessage(const std::optional<QString> &message);
    void setResultMessage(const std::optional<QString> &message);
    void setToolStatuses(const QList<ToolStatus> &statuses);
    void setIsScanningEngines(bool scanning);
    void setIsInstallingEngines(bool installing);
    void setInstallingToolIDs(const QSet<QString> &ids);
    void setHomebrewPath(const std::optional<QString> &path);
    void setSandboxProblem(const std::optional<QString> &problem);
    void setInstallStatusMessage(const std::optional<QString> &message);
    void setInstallDetailMessage(const std::optional<QString> &message);
    void setInstallProgressCompleted(int completed);
    void setInstallProgressTotal(int total);
    void setInstallUsesTerminal(bool usesTerminal);
    void setInstallLog(const QStringList &lines);
    void setInstallSucceeded(const std::optional<bool> &succeeded);

    void invalidateReadinessCaches();
    ConversionReadiness readinessWithoutBuiltIn(const Conversion &conversion) const;
    static ConversionReadiness readinessAgainst(const Dependencies::SupportAssessment &assess,
                                                const Conversion &conversion, const QSet<QString> &working);
    static bool runsWithSystemToolsAlone(const ConversionSupportAssessment &assessment);
    QString visibleFilterKey() const;
    QList<Conversion> filteredConversions(bool includeSearch) const;
    std::optional<QString> selectedFileExtension() const;
    // The conversion to `target` for each extension in the queue.
    QHash<QString, std::optional<Conversion>> queueConversions(const QString &target) const;
    std::optional<EnginePrompt> enginePrompt(const QString &target,
                                             const QHash<QString, std::optional<Conversion>> &conversions) const;
    std::optional<QString> activeOutputDirectory() const;
    bool preflightFilePermissions(const QString &input, const std::optional<QString> &outputDirectory);
    void setState(const QueueItemState &state, const QUuid &id);
    void addDroppedItem(const DroppedItem &item, const std::optional<QString> &error);
    void saveSettings(bool rescan);
    void copyCommands(const QStringList &commands);
    void appendInstallLine(const QString &line);
    void finishInstallProgress(bool success, const QString &message);
    void applyScanResult(const QList<ToolStatus> &statuses, const std::optional<QString> &homebrew,
                         const std::optional<QString> &sandboxProblem);

    Dependencies m_deps;
    bool m_shutDown = false;

    // Constants.
    ConversionCatalog m_catalog;
    QString m_legalNoticeText;

    // Published.
    AppSettings m_settings;
    QList<QueueItem> m_queue;
    std::optional<QString> m_selectedConversionID;
    ConversionCategory m_selectedCategory = ConversionCategory::all;
    ConversionKindFilter m_kindFilter = ConversionKindFilter::all;
    QString m_searchText;
    QStringList m_logLines;
    bool m_isConverting = false;
    double m_overallProgress = 0;
    std::optional<QUrl> m_outputDirectory;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_resultMessage;
    std::optional<ActiveSheet> m_activeSheet;
    QList<ToolStatus> m_toolStatuses;
    bool m_isScanningEngines = false;
    bool m_isInstallingEngines = false;
    QSet<QString> m_installingToolIDs;
    std::optional<QString> m_homebrewPath;
    std::optional<QString> m_sandboxProblem;
    std::optional<QString> m_installStatusMessage;
    std::optional<QString> m_installDetailMessage;
    int m_installProgressCompleted = 0;
    int m_installProgressTotal = 0;
    bool m_installUsesTerminal = false;
    QStringList m_installLog;
    std::optional<bool> m_installSucceeded;

    // Plain state.
    std::unique_ptr<CatalogBrowser> m_browser;
    std::unique_ptr<ConversionRun> m_run;
    quint64 m_runCounter = 0;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<EngineScan> m_scan;
    std::unique_ptr<EngineInstall> m_install;
    std::unique_ptr<QThreadPool> m_pool;
    bool m_resumeConversionAfterInstall = false;
    bool m_hasScannedEngines = false;

    // Memo tables (main thread only).
    mutable std::optional<QSet<QString>> m_cachedInstalledToolIDs;
    mutable QHash<QString, ConversionReadiness> m_readinessCache;
    mutable std::optional<CatalogReadinessSummary> m_cachedCatalogSummary;
    mutable std::optional<QString> m_cachedVisibleKey;
    mutable QList<Conversion> m_cachedVisibleConversions;
    mutable std::optional<QString> m_cachedVisibleSummaryKey;
    mutable std::optional<CatalogReadinessSummary> m_cachedVisibleSummary;
    mutable QHash<QString, bool> m_builtInCache;
    mutable std::shared_future<QHash<QString, bool>> m_builtInPending;
    mutable QHash<QString, int> m_unlockCache;
};
