/*
 * Holds the application's state for the interface and coordinates its helpers through the injected
 * dependencies. Settings come from the settings store, engine findings from EngineScan and
 * EngineInstall, catalog queries from CatalogBrowser and conversions from ConversionRun. Every
 * setter goes through assign, which stores the value and emits both its own signal and changed.
 * Readiness answers are memoised in caches that setToolStatuses clears together, and the built-in
 * table is computed on the thread pool from construction on. Work done off the main thread comes
 * back through MainThread::post or a queued invocation checked against a QPointer.
 */
#include "app/ConverterViewModel.h"

#include "app/AppInfo.h"
#include "app/CatalogBrowser.h"
#include "app/ConversionRun.h"
#include "app/EngineInstall.h"
#include "app/EngineScan.h"
#include "app/FileExtension.h"
#include "app/FolderExpander.h"
#include "app/ProblemReport.h"
#include "app/UpdateCheck.h"
#include "core/ConversionEngine.h"
#include "core/Errors.h"
#include "core/MainThread.h"
#include "core/UndecodableNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <future>

namespace {

// The activity log keeps at most 500 lines and the install log 400; older lines are dropped from
// the front.
constexpr qsizetype kLogLimit = 500;
constexpr qsizetype kInstallLogLimit = 400;

QString standardizedPath(const QUrl &url)
{
    // cleanPath folds "a/./b" and a trailing "/", so one file added twice under different
    // spellings is seen as a duplicate.
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

// --- construction and shutdown ---------------------------------------------------------------

ConverterViewModel::ConverterViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_pool(std::make_unique<QThreadPool>())
{
    // Both helpers are given this model, so they exist before anything below can start a scan or
    // an install.
    m_scan = std::make_unique<EngineScan>(*this);
    m_install = std::make_unique<EngineInstall>(*this);

    // A kept snapshot is used only if it was made with the current overrides; otherwise
    // locateTools gives a first answer at once.
    m_settings = m_deps.settingsStore.load();
    // The last launch's findings stand until this launch's scan replaces them;
    // a first launch shows where the tools lie, which a look at a few files
    // tells, rather than every engine missing.
    if (std::optional<QList<ToolStatus>> kept = m_deps.settingsStore.lastToolStatuses(m_settings.enginePathOverrides))
        m_toolStatuses = std::move(*kept);
    else if (m_deps.locateTools)
        m_toolStatuses = m_deps.locateTools(m_settings.enginePathOverrides);
    try {
        // A missing loader is handled like a failing one: the catalog is left empty and an error
        // message is set, and construction goes on.
        if (!m_deps.loadCatalog)
            throw PlatformError(QStringLiteral("conversions.json could not be found in the application bundle."));
        m_catalog = m_deps.loadCatalog();
    } catch (const std::exception &error) {
        m_catalog = ConversionCatalog::empty();
        m_errorMessage = ::errorMessage(error);
    }
    // The browser keeps its own copy of the conversions as they are now.
    m_browser = std::make_unique<CatalogBrowser>(m_catalog.conversions);
    // Which conversions run with the system tools alone never changes: it is
    // worked out for the whole catalog beside the main thread from the start.
    if (m_deps.supportAssessment && !m_catalog.conversions.isEmpty()) {
        // The packaged_task sits in a shared_ptr so the pool's copyable closure can run it. It
        // captures the conversions and the assessor by value, and its shared future lets
        // worksWithMacOSAlone read the table later.
        auto task = std::make_shared<std::packaged_task<QHash<QString, bool>()>>(
            [conversions = m_catalog.conversions, assess = m_deps.supportAssessment] {
                QHash<QString, bool> table;
                table.reserve(conversions.size());
                for (const Conversion &conversion : conversions)
                    table.insert(conversion.id,
                                 runsWithSystemToolsAlone(assess(conversion, EngineTool::systemToolIDs())));
                return table;
            });
        m_builtInPending = task->get_future().share();
        m_pool->start([task] { (*task)(); });
    }
    m_legalNoticeText = m_deps.loadLegalNotices ? m_deps.loadLegalNotices() : QString();
    // The first catalog entry is the initial choice; an empty catalog leaves nothing selected.
    if (!m_catalog.conversions.isEmpty())
        m_selectedConversionID = m_catalog.conversions.first().id;

    if (m_deps.removeStaleTemporaryItems)
        m_pool->start([remove = m_deps.removeStaleTemporaryItems] {
            // Any exception from the clean-up is swallowed, so a failure there stays silent.
            try {
                remove();
            } catch (...) {
            }
        });

    // No engine may outlive the application.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ConverterViewModel::shutdown);

    // The first scan starts once the event loop runs, like any later one.
    if (!m_deps.scansAtStart)
        return;
    // The guard and the shutdown check cover a model destroyed or shut down before the queued call
    // runs.
    QPointer<ConverterViewModel> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard && !guard->m_shutDown)
                guard->refreshTools();
        },
        Qt::QueuedConnection);
}

ConverterViewModel::~ConverterViewModel()
{
    shutdown();
}

void ConverterViewModel::shutdown()
{
    // Idempotent: aboutToQuit and the destructor both call this, and only the first call does
    // anything.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The run is asked to stop, process groups are terminated, and only then is the run's worker
    // joined. Joining first could wait on an engine still running.
    if (m_run)
        m_run->stop();
    if (m_deps.terminateAllProcessGroups)
        m_deps.terminateAllProcessGroups();
    if (m_run)
        m_run->shutdown();
    m_install->shutdown();
    m_scan->shutdown();
    // Blocks until every pool task has finished, so none runs while the model is torn down.
    m_pool->waitForDone();
}

// --- published properties ---------------------------------------------------------------------

template <typename T>
void ConverterViewModel::assign(T &member, const T &value, void (ConverterViewModel::*notify)())
{
    // There is no equality check: every call stores the value and emits both signals, even when
    // the value is unchanged.
    member = value;
    emit(this->*notify)();
    emit changed();
}

void ConverterViewModel::setSettings(const AppSettings &settings)
{
    assign(m_settings, settings, &ConverterViewModel::settingsChanged);
}

void ConverterViewModel::setQueue(const QList<QueueItem> &queue)
{
    assign(m_queue, queue, &ConverterViewModel::queueChanged);
}

void ConverterViewModel::setSelectedConversionID(const std::optional<QString> &id)
{
    assign(m_selectedConversionID, id, &ConverterViewModel::selectedConversionIDChanged);
}

void ConverterViewModel::setSelectedCategory(ConversionCategory category)
{
    assign(m_selectedCategory, category, &ConverterViewModel::selectedCategoryChanged);
    // A new filter may hide the selected conversion, so a default is picked from what is still
    // shown.
    pickDefaultConversion();
}

void ConverterViewModel::setKindFilter(ConversionKindFilter filter)
{
    assign(m_kindFilter, filter, &ConverterViewModel::kindFilterChanged);
    pickDefaultConversion();
}

void ConverterViewModel::setSearchText(const QString &text)
{
    assign(m_searchText, text, &ConverterViewModel::searchTextChanged);
    pickDefaultConversion();
}

void ConverterViewModel::setLogLines(const QStringList &lines)
{
    assign(m_logLines, lines, &ConverterViewModel::logLinesChanged);
}

void ConverterViewModel::setIsConverting(bool converting)
{
    assign(m_isConverting, converting, &ConverterViewModel::isConvertingChanged);
}

void ConverterViewModel::setOverallProgress(double progress)
{
    assign(m_overallProgress, progress, &ConverterViewModel::overallProgressChanged);
}

void ConverterViewModel::setOutputDirectory(const std::optional<QUrl> &folder)
{
    assign(m_outputDirectory, folder, &ConverterViewModel::outputDirectoryChanged);
}

void ConverterViewModel::setErrorMessage(const std::optional<QString> &message)
{
    assign(m_errorMessage, message, &ConverterViewModel::errorMessageChanged);
}

void ConverterViewModel::setResultMessage(const std::optional<QString> &message)
{
    assign(m_resultMessage, message, &ConverterViewModel::resultMessageChanged);
}

void ConverterViewModel::setActiveSheet(const std::optional<ActiveSheet> &sheet)
{
    assign(m_activeSheet, sheet, &ConverterViewModel::activeSheetChanged);
}

void ConverterViewModel::setToolStatuses(const QList<ToolStatus> &statuses)
{
    assign(m_toolStatuses, statuses, &ConverterViewModel::toolStatusesChanged);
    // New statuses change which tools work, so every readiness answer derived from them is
    // discarded.
    invalidateReadinessCaches();
}

void ConverterViewModel::setIsScanningEngines(bool scanning)
{
    assign(m_isScanningEngines, scanning, &ConverterViewModel::isScanningEnginesChanged);
}

void ConverterViewModel::setIsInstallingEngines(bool installing)
{
    assign(m_isInstallingEngines, installing, &ConverterViewModel::isInstallingEnginesChanged);
}

void ConverterViewModel::setInstallingToolIDs(const QSet<QString> &ids)
{
    assign(m_installingToolIDs, ids, &ConverterViewModel::installingToolIDsChanged);
}

void ConverterViewModel::setHomebrewPath(const std::optional<QString> &path)
{
    assign(m_homebrewPath, path, &ConverterViewModel::homebrewPathChanged);
}

void ConverterViewModel::setSandboxProblem(const std::optional<QString> &problem)
{
    assign(m_sandboxProblem, problem, &ConverterViewModel::sandboxProblemChanged);
}

std::optional<QString> ConverterViewModel::confinementNotice() const
{
    if (!m_sandboxProblem)
        return std::nullopt;
    return QStringLiteral("Conversions run without confinement: ") + *m_sandboxProblem;
}

void ConverterViewModel::setInstallStatusMessage(const std::optional<QString> &message)
{
    assign(m_installStatusMessage, message, &ConverterViewModel::installStatusMessageChanged);
}

void ConverterViewModel::setInstallDetailMessage(const std::optional<QString> &message)
{
    assign(m_installDetailMessage, message, &ConverterViewModel::installDetailMessageChanged);
}

void ConverterViewModel::setInstallProgressCompleted(int completed)
{
    assign(m_installProgressCompleted, completed, &ConverterViewModel::installProgressCompletedChanged);
}

void ConverterViewModel::setInstallProgressTotal(int total)
{
    assign(m_installProgressTotal, total, &ConverterViewModel::installProgressTotalChanged);
}

void ConverterViewModel::setInstallUsesTerminal(bool usesTerminal)
{
    assign(m_installUsesTerminal, usesTerminal, &ConverterViewModel::installUsesTerminalChanged);
}

void ConverterViewModel::setInstallLog(const QStringList &lines)
{
    assign(m_installLog, lines, &ConverterViewModel::installLogChanged);
}

void ConverterViewModel::setInstallSucceeded(const std::optional<bool> &succeeded)
{
    assign(m_installSucceeded, succeeded, &ConverterViewModel::installSucceededChanged);
}

// --- activity log ------------------------------------------------------------------------------

void ConverterViewModel::appendLog(const QString &line)
{
    m_logLines.append(line);
    emit logLinesChanged();
    emit changed();
    // Appending emits first; at 501 lines the oldest one is then removed so 500 remain, and the
    // signals are emitted again.
    if (m_logLines.size() > kLogLimit) {
        m_logLines.remove(0, m_logLines.size() - kLogLimit);
        emit logLinesChanged();
        emit changed();
    }
}

// The first queued file stands for the whole queue in format filtering.
std::optional<QUrl> ConverterViewModel::selectedFile() const
{
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.first().url;
}

std::optional<QString> ConverterViewModel::selectedFileExtension() const
{
    if (m_queue.isEmpty())
        return std::nullopt;
    // Lower-cased, so format comparisons ignore letter case.
    return FileExtension::lowerOf(m_queue.first().url);
}

// --- engine scan and readiness -------------------------------------------------------------------

void ConverterViewModel::refreshTools(std::function<void()> done)
{
    if (m_shutDown)
        return;
    m_scan->start(std::move(done));
}

void ConverterViewModel::applyScanResult(const QList<ToolStatus> &statuses, const std::optional<QString> &homebrew,
                                         const std::optional<QString> &sandboxProblem)
{
    setToolStatuses(statuses);
    setHomebrewPath(homebrew);
    setSandboxProblem(sandboxProblem);
    setIsScanningEngines(false);
    // The findings are saved with the overrides they were made under, for the next launch to show
    // at once.
    m_deps.settingsStore.setLastToolStatuses(statuses, m_settings.enginePathOverrides);
    // A tool that is found but does not start is logged on every scan.
    for (const ToolStatus &status : m_toolStatuses)
        if (status.resolvedPath && status.problem)
            appendLog(status.tool.name + QStringLiteral(" is installed but does not start: ") + *status.problem);
    if (const std::optional<QString> notice = confinementNotice())
        appendLog(*notice);

    // Everything below runs only after the first scan this model applies.
    if (m_hasScannedEngines)
        return;
    m_hasScannedEngines = true;
    const bool engineLacking = std::any_of(m_toolStatuses.cbegin(), m_toolStatuses.cend(), [](const ToolStatus &s) {
        // A non-system tool counts as lacking when it is not found or is found but broken. System
        // tools never open the welcome sheet.
        return !s.tool.isSystemTool && (!s.resolvedPath || s.problem);
    });
    // The welcome sheet opens only when no other sheet is up, screenshots are not being rendered,
    // and the user has not answered it before.
    if (engineLacking && !m_activeSheet && !m_deps.arguments.contains(QStringLiteral("--render-screenshots"))
        && !m_deps.settingsStore.welcomeShown())
        setActiveSheet(ActiveSheet::welcome());
}

// The visible conversion list is left alone because it depends on the filters only. Its readiness
// summary is reset because its counts depend on tool statuses.
void ConverterViewModel::invalidateReadinessCaches()
{
    m_cachedInstalledToolIDs.reset();
    m_readinessCache.clear();
    m_unlockCache.clear();
    m_cachedCatalogSummary.reset();
    m_cachedVisibleSummaryKey.reset();
    m_cachedVisibleSummary.reset();
}

int ConverterViewModel::brokenToolCount() const
{
    // Broken means found but failing to start. Unlike the missing and installed counts, this one
    // includes system tools.
    return int(std::count_if(m_toolStatuses.cbegin(), m_toolStatuses.cend(),
                             [](const ToolStatus &s) { return s.resolvedPath && s.problem; }));
}

int ConverterViewModel::missingToolCount() const
{
    return int(std::count_if(m_toolStatuses.cbegin(), m_toolStatuses.cend(), [](const ToolStatus &s) {
        return !s.tool.isSystemTool && (!s.resolvedPath || s.problem);
    }));
}

int ConverterViewModel::installedToolCount() const
{
    return int(std::count_if(m_toolStatuses.cbegin(), m_toolStatuses.cend(), [](const ToolStatus &s) {
        return !s.tool.isSystemTool && s.resolvedPath && !s.problem;
    }));
}

std::optional<ToolStatus> ConverterViewModel::status(const QString &toolID) const
{
    // Linear search; the first status with the id wins.
    for (const ToolStatus &status : m_toolStatuses)
        if (status.tool.id == toolID)
            return status;
    return std::nullopt;
}

bool ConverterViewModel::isToolInstalled(const QString &toolID) const
{
    const auto found = status(toolID);
    // Installed means found and starting cleanly, so a broken tool does not count.
    return found && found->resolvedPath && !found->problem;
}

std::optional<QString> ConverterViewModel::resolvedPath(const QString &toolID) const
{
    const auto found = status(toolID);
    // Also gives the path of a tool that is found but broken.
    return found ? found->resolvedPath : std::nullopt;
}

QList<ToolStatus> ConverterViewModel::actionableToolStatuses() const
{
    QList<ToolStatus> actionable;
    for (const ToolStatus &status : m_toolStatuses)
        if (EngineInstall::isActionable(status))
            actionable.append(status);
    return actionable;
}

const QSet<QString> &ConverterViewModel::installedToolIDs() const
{
    // Built once per set of statuses and returned by reference. The reference stays valid until
    // invalidateReadinessCaches resets the optional.
    if (!m_cachedInstalledToolIDs) {
        QSet<QString> working;
        for (const ToolStatus &status : m_toolStatuses)
            if (status.resolvedPath && !status.problem)
                working.insert(status.tool.id);
        m_cachedInstalledToolIDs = std::move(working);
    }
    return *m_cachedInstalledToolIDs;
}

ConversionReadiness ConverterViewModel::readiness(const Conversion &conversion) const
{
    // Memoised per conversion id until the tool statuses change.
    if (auto it = m_readinessCache.constFind(conversion.id); it != m_readinessCache.constEnd())
        return *it;
    ConversionReadiness readiness = readinessWithoutBuiltIn(conversion);
    // builtIn comes from the background table, which this call may wait for.
    readiness.builtIn = worksWithMacOSAlone(conversion);
    m_readinessCache.insert(conversion.id, readiness);
    return readiness;
}

ConversionReadiness ConverterViewModel::readinessWithoutBuiltIn(const Conversion &conversion) const
{
    return readinessAgainst(m_deps.supportAssessment, conversion, installedToolIDs());
}

ConversionReadiness ConverterViewModel::readinessAgainst(const Dependencies::SupportAssessment &assess,
                                                         const Conversion &conversion, const QSet<QString> &working)
{
    // A requirement counts as missing when its tool is not among the working ids. Ready means no
    // missing tool and no unsupported step.
    const ConversionSupportAssessment assessment = assess(conversion, working);
    ConversionReadiness readiness;
    readiness.missingToolCount = std::count_if(
        assessment.requirements.cbegin(), assessment.requirements.cend(),
        [&](const ConversionToolRequirement &requirement) { return !working.contains(requirement.tool.id); });
    readiness.unsupportedStepCount = assessment.unsupportedSteps.size();
    readiness.isReady = readiness.missingToolCount == 0 && readiness.unsupportedStepCount == 0;
    return readiness;
}

bool ConverterViewModel::worksWithMacOSAlone(const Conversion &conversion) const
{
    // Checks the cache first, then merges the background table once, then works out a single
    // answer directly.
    if (auto it = m_builtInCache.constFind(conversion.id); it != m_builtInCache.constEnd())
        return *it;
    if (m_builtInPending.valid()) {
        // The catalog's table, worked out in the background since the start.
        try {
            // get blocks until the background task is done. If the task threw, nothing is merged
            // and answers are worked out one by one.
            const QHash<QString, bool> table = m_builtInPending.get();
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                m_builtInCache.insert(it.key(), it.value());
        } catch (...) {
        }
        // Cleared so the table is merged only once; later misses are computed directly.
        m_builtInPending = {};
        if (auto it = m_builtInCache.constFind(conversion.id); it != m_builtInCache.constEnd())
            return *it;
    }
    const bool builtIn = runsWithSystemToolsAlone(
        m_deps.supportAssessment(conversion, EngineTool::systemToolIDs()));
    m_builtInCache.insert(conversion.id, builtIn);
    return builtIn;
}

bool ConverterViewModel::runsWithSystemToolsAlone(const ConversionSupportAssessment &assessment)
{
    const QSet<QString> &system = EngineTool::systemToolIDs();
    // True only when no step is unsupported and every required tool is a system tool. A conversion
    // with no requirements and no unsupported steps passes.
    return assessment.unsupportedSteps.isEmpty()
        && std::all_of(assessment.requirements.cbegin(), assessment.requirements.cend(),
                       [&](const ConversionToolRequirement &requirement) { return system.contains(requirement.tool.id); });
}

int ConverterViewModel::conversionsUnlocked(const QSet<QString> &toolIDs) const
{
    const QSet<QString> &working = installedToolIDs();
    // Sorting makes the key independent of set order: {b, a} and {a, b} both give "a,b". The full
    // key is "working|proposed".
    auto sortedJoin = [](const QSet<QString> &ids) {
        QStringList list(ids.cbegin(), ids.cend());
        list.sort();
        return list.join(QLatin1Char(','));
    };
    const QString key = sortedJoin(working) + QLatin1Char('|') + sortedJoin(toolIDs);
    if (auto it = m_unlockCache.constFind(key); it != m_unlockCache.constEnd())
        return *it;
    // Counts conversions that are not ready now but would be if the proposed tools joined the
    // working ones.
    const QSet<QString> combined = working + toolIDs;
    int count = 0;
    for (const Conversion &conversion : m_catalog.conversions) {
        if (readiness(conversion).isReady)
            continue;
        const ConversionSupportAssessment assessment = m_deps.supportAssessment(conversion, combined);
        if (assessment.unsupportedSteps.isEmpty()
            && std::all_of(assessment.requirements.cbegin(), assessment.requirements.cend(),
                           [&](const ConversionToolRequirement &r) { return combined.contains(r.tool.id); }))
            ++count;
    }
    m_unlockCache.insert(key, count);
    return count;
}

// --- catalog browsing and conversion choice -----------------------------------------------------

QList<Conversion> ConverterViewModel::sourceFilteredConversions() const
{
    const auto extension = selectedFileExtension();
    // With no queued file, the whole catalog is the source set.
    if (!extension)
        return m_catalog.conversions;
    return m_browser->conversionsAt(m_browser->sourceFiltered(extension));
}

QString ConverterViewModel::visibleFilterKey() const
{
    // The key covers every input of the filtering: category, kind, queued format and search text.
    // A change to any of them forces a new filter pass.
    return rawValue(m_selectedCategory) + QLatin1Char('|') + rawValue(m_kindFilter) + QLatin1Char('|')
        + selectedFileExtension().value_or(QString()) + QLatin1Char('|') + m_searchText;
}

QList<Conversion> ConverterViewModel::filteredConversions(bool includeSearch) const
{
    const QList<qsizetype> positions = m_browser->filtered(
        m_browser->sourceFiltered(selectedFileExtension()), m_selectedCategory, m_kindFilter,
        includeSearch ? std::optional<QString>(m_searchText) : std::nullopt);
    return m_browser->conversionsAt(positions);
}

const QList<Conversion> &ConverterViewModel::visibleConversions() const
{
    const QString key = visibleFilterKey();
    // Filtered again only when the key changes. The returned reference stays valid until the next
    // change.
    if (m_cachedVisibleKey != key) {
        m_cachedVisibleConversions = filteredConversions(true);
        m_cachedVisibleKey = key;
    }
    return m_cachedVisibleConversions;
}

CatalogReadinessSummary ConverterViewModel::visibleReadinessSummary() const
{
    const QString key = visibleFilterKey();
    // Reused only while the key matches and the summary has not been reset by a change of
    // statuses.
    if (m_cachedVisibleSummaryKey == key && m_cachedVisibleSummary)
        return *m_cachedVisibleSummary;
    const CatalogReadinessSummary summary = readinessSummary(visibleConversions());
    m_cachedVisibleSummaryKey = key;
    m_cachedVisibleSummary = summary;
    return summary;
}

CatalogReadinessSummary ConverterViewModel::catalogSummary() const
{
    if (!m_cachedCatalogSummary)
        m_cachedCatalogSummary = readinessSummary(m_catalog.conversions);
    return *m_cachedCatalogSummary;
}

QString ConverterViewModel::scopedSummary() const
{
    const QLocale locale;
    // Numbers are formatted for the default locale, e.g. "12 shown of 40". With a queued file,
    // "From .pdf: " is put in front.
    const QString counts = locale.toString(qint64(visibleConversions().size())) + QStringLiteral(" shown of ")
        + locale.toString(qint64(sourceFilteredConversions().size()));
    const auto extension = selectedFileExtension();
    if (!extension)
        return counts;
    return QStringLiteral("From .") + *extension + QStringLiteral(": ") + counts;
}

CatalogReadinessSummary ConverterViewModel::readinessSummary(const QList<Conversion> &conversions) const
{
    // The answers against the working tools first, so that the built-in
    // table being worked out in the background is not waited for early.
    QList<qsizetype> fresh;
    // Only conversions with no cached answer are assessed here.
    for (qsizetype i = 0; i < conversions.size(); ++i)
        if (!m_readinessCache.contains(conversions[i].id))
            fresh.append(i);
    QList<ConversionReadiness> answers;
    answers.reserve(fresh.size());
    for (qsizetype index : fresh)
        answers.append(readinessWithoutBuiltIn(conversions[index]));
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        // Second pass: the built-in answers, whose first call may wait for the background table.
        answers[k].builtIn = worksWithMacOSAlone(conversions[fresh[k]]);
        m_readinessCache.insert(conversions[fresh[k]].id, answers[k]);
    }

    CatalogReadinessSummary summary;
    summary.total = conversions.size();
    for (const Conversion &conversion : conversions) {
        const ConversionReadiness r = readiness(conversion);
        // Each conversion lands in exactly one of unsupported, ready or missing engine, so total
        // equals their sum. builtIn counts a part of ready.
        if (r.unsupportedStepCount > 0) {
            ++summary.unsupported;
        } else if (r.missingToolCount == 0) {
            ++summary.ready;
            if (r.builtIn)
                ++summary.builtIn;
        } else {
            ++summary.missingEngine;
        }
    }
    return summary;
}

QList<CategoryReadinessStat> ConverterViewModel::categoryReadinessStats() const
{
    // Each category is summarised over the same source set. ConversionCategory::all passes the
    // whole set through inCategory.
    const QList<qsizetype> source = m_browser->sourceFiltered(selectedFileExtension());
    QList<CategoryReadinessStat> stats;
    for (ConversionCategory category : allConversionCategories())
        stats.append({category, readinessSummary(m_browser->conversionsAt(m_browser->inCategory(source, category)))});
    return stats;
}

QList<CategoryStat> ConverterViewModel::categoryStats(const QList<Conversion> &conversions) const
{
    QList<CategoryStat> stats;
    for (ConversionCategory category : allConversionCategories()) {
        qint64 count = 0;
        QSet<QString> formats;
        for (const Conversion &conversion : conversions) {
            // Formats are the distinct source and target names in the category: pdf→png and
            // png→jpg make 2 conversions and 3 formats.
            if (category != ConversionCategory::all
                && conversionCategoryFromCatalogValue(conversion.category) != category)
                continue;
            ++count;
            formats.insert(conversion.source);
            formats.insert(conversion.target);
        }
        stats.append({category, count, qint64(formats.size())});
    }
    return stats;
}

void ConverterViewModel::resetFilters()
{
    setSelectedCategory(ConversionCategory::all);
    setKindFilter(ConversionKindFilter::all);
    setSearchText(QString());
    pickDefaultConversion();
}

void ConverterViewModel::pickDefaultConversion()
{
    // The candidates are what the browser shows, in catalog order.
    QList<Conversion> candidates = filteredConversions(true);
    // Words that name a conversion outright ("docx pdf") choose among the
    // conversions they name, not among every route that passes through them.
    const QStringList tokens = CatalogBrowser::searchTokens(m_searchText);
    const auto queued = selectedFileExtension();
    QList<Conversion> named;
    for (const Conversion &candidate : candidates)
        if (CatalogBrowser::namesExactly(tokens, candidate, queued))
            named.append(candidate);
    if (!named.isEmpty())
        candidates = named;
    // If the current selection is still among the candidates, it stays as it is.
    if (const auto selected = selectedConversion()) {
        for (const Conversion &candidate : candidates)
            if (candidate.id == selected->id)
                return;
    }
    std::optional<QString> choice;
    // Otherwise the choice is the first ready candidate, else the first candidate, else none when
    // nothing is shown.
    for (const Conversion &candidate : candidates) {
        if (readiness(candidate).isReady) {
            choice = candidate.id;
            break;
        }
    }
    if (!choice && !candidates.isEmpty())
        choice = candidates.first().id;
    setSelectedConversionID(choice);
}

std::optional<Conversion> ConverterViewModel::selectedConversion() const
{
    if (!m_selectedConversionID)
        return std::nullopt;
    for (const Conversion &conversion : m_catalog.conversions)
        if (conversion.id == *m_selectedConversionID)
            return conversion;
    return std::nullopt;
}

std::optional<Conversion> ConverterViewModel::conversion(const QString &sourceExtension, const QString &target) const
{
    // The selected conversion wins when it fits the source format and the target, so the queue
    // follows the user's choice.
    if (const auto selected = selectedConversion();
        selected && ConversionEngine::sameFormat(selected->source, sourceExtension) && selected->target == target)
        return selected;
    std::optional<Conversion> best;
    bool bestReady = false;
    for (const Conversion &candidate : m_catalog.conversions) {
        if (candidate.target != target || !ConversionEngine::sameFormat(candidate.source, sourceExtension))
            continue;
        const bool ready = readiness(candidate).isReady;
        if (!best) {
            best = candidate;
            bestReady = ready;
            continue;
        }
        const bool direct = candidate.kind == ConversionKind::direct;
        const bool bestDirect = best->kind == ConversionKind::direct;
        bool better;
        // Ranking: ready before not ready, then direct before other kinds, then fewer steps. Ties
        // keep the earlier catalog entry.
        if (ready != bestReady)
            better = ready;
        else if (direct != bestDirect)
            better = direct;
        else
            better = candidate.steps < best->steps;
        if (better) {
            best = candidate;
            bestReady = ready;
        }
    }
    return best;
}

QList<ConversionToolRequirement> ConverterViewModel::missingSelectedToolRequirements() const
{
    const auto selected = selectedConversion();
    if (!selected)
        return {};
    QList<ConversionToolRequirement> missing;
    // Assessed against the working tools. A requirement is listed when its tool has no status, is
    // not found, or is broken.
    for (const ConversionToolRequirement &requirement :
         m_deps.supportAssessment(*selected, installedToolIDs()).requirements) {
        const auto found = status(requirement.tool.id);
        if (!found || !found->resolvedPath || found->problem)
            missing.append(requirement);
    }
    return missing;
}

QHash<QString, std::optional<Conversion>> ConverterViewModel::queueConversions(const QString &target) const
{
    // One catalog search per distinct extension, not per queued file.
    QHash<QString, std::optional<Conversion>> table;
    for (const QueueItem &item : m_queue) {
        const QString extension = FileExtension::lowerOf(item.url);
        // Keyed by lower-cased extension, the same key convert uses to look up each job's
        // conversion.
        if (!table.contains(extension))
            table.insert(extension, conversion(extension, target));
    }
    return table;
}

std::optional<EnginePrompt> ConverterViewModel::enginePrompt(
    const QString &target, const QHash<QString, std::optional<Conversion>> &conversions) const
{
    const QSet<QString> &working = installedToolIDs();
    QStringList collected;
    qint64 readyCount = 0;
    QHash<QString, QStringList> lackingByExtension;
    for (const QueueItem &item : m_queue) {
        const QString extension = FileExtension::lowerOf(item.url);
        const auto match = conversions.constFind(extension);
        // Files without a conversion add nothing to readyCount, though they still count in
        // totalCount.
        if (match == conversions.constEnd() || !*match)
            continue;
        // The lacking tools are worked out once per extension, like the conversions.
        auto known = lackingByExtension.constFind(extension);
        if (known == lackingByExtension.constEnd()) {
            QStringList tools;
            for (const ConversionToolRequirement &requirement :
                 m_deps.supportAssessment(**match, working).requirements)
                if (!working.contains(requirement.tool.id))
                    tools << requirement.tool.id;
            known = lackingByExtension.insert(extension, tools);
        }
        const QStringList &lacking = *known;
        if (lacking.isEmpty()) {
            ++readyCount;
            continue;
        }
        // Lacking tool ids are collected in first-seen order without duplicates.
        for (const QString &id : lacking)
            if (!collected.contains(id))
                collected << id;
    }
    QStringList kept;
    for (const QString &id : collected) {
        const auto found = status(id);
        // Only tools the installer can act on are offered. When none is, there is no prompt and
        // convert goes ahead.
        if (found && EngineInstall::isActionable(*found))
            kept << id;
    }
    if (kept.isEmpty())
        return std::nullopt;
    EnginePrompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.toolIDs = kept;
    // One file is named, as in "to convert a.docx to PDF"; several read "to convert these 3 files
    // to PDF".
    prompt.purpose = m_queue.size() == 1
        ? QStringLiteral("to convert ") + FileExtension::fileName(m_queue.first().url) + QStringLiteral(" to ")
            + target.toUpper()
        : QStringLiteral("to convert these ") + QString::number(m_queue.size()) + QStringLiteral(" files to ")
            + target.toUpper();
    prompt.readyCount = readyCount;
    prompt.totalCount = m_queue.size();
    return prompt;
}

// --- file queue -------------------------------------------------------------------------------

void ConverterViewModel::addFiles(const QList<QUrl> &urls)
{
    if (m_shutDown)
        return;
    // Cleaned paths of the files already queued, used to drop files that are added again.
    QSet<QString> queued;
    queued.reserve(m_queue.size());
    for (const QueueItem &item : m_queue)
        queued.insert(standardizedPath(item.url));

    const FolderExpander expander;
    const FolderExpander::Result expanded = expander.expand(urls);
    QList<QueueItem> added;
    added.reserve(expanded.files.size());
    QSet<QUrl> takenNow;
    takenNow.reserve(expanded.files.size());
    for (const QUrl &url : expanded.files) {
        // takenNow catches a file named twice in this one batch, comparing URLs rather than
        // cleaned paths.
        if ((!queued.isEmpty() && queued.contains(standardizedPath(url))) || takenNow.contains(url))
            continue;
        takenNow.insert(url);
        added.append(QueueItem{QUuid::createUuid(), url, QueueItemState::waiting()});
    }
    // Folder cuts are logged even when nothing new was added.
    if (added.isEmpty()) {
        logFolderCuts(expanded.cuts, expander.limit());
        return;
    }

    // Remembered so that the default conversion is picked again only if the first file's format
    // changes.
    const auto extensionBefore = selectedFileExtension();
    setQueue(m_queue.isEmpty() ? added : m_queue + added);
    setResultMessage(std::nullopt);
    setErrorMessage(std::nullopt);
    appendLog(QStringLiteral("Added ") + QString::number(added.size())
              + (added.size() == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
    logFolderCuts(expanded.cuts, expander.limit());
    if (selectedFileExtension() != extensionBefore)
        pickDefaultConversion();
}

void ConverterViewModel::logFolderCuts(const QList<FolderExpander::Cut> &cuts, qsizetype limit)
{
    // A batch cut short must not pass for a complete one.
    for (const FolderExpander::Cut &cut : cuts) {
        // A folder given as "many/" is named "many"; the root keeps its path.
        const QString path = QDir::cleanPath(cut.folder.toLocalFile());
        // QFileInfo::fileName of a root path is empty, so the path itself is shown.
        const QString folderName = QFileInfo(path).fileName();
        const QString name = QStringLiteral("\"") + (folderName.isEmpty() ? path : folderName) + QStringLiteral("\"");
        const QString reason = QStringLiteral("at most ") + QString::number(limit)
            + QStringLiteral(" files are added at once.");
        // A cut with taken 0 logs "Took no files from …"; taken 3 logs "Took only the first 3
        // files from …".
        if (cut.taken == 0)
            appendLog(QStringLiteral("Took no files from ") + name + QStringLiteral(": ") + reason);
        else
            appendLog(QStringLiteral("Took only the first ") + QString::number(cut.taken)
                      + (cut.taken == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))
                      + QStringLiteral(" from ") + name + QStringLiteral("; the folder holds more, and ")
                      + reason);
    }
}

void ConverterViewModel::pickFiles()
{
    // Without an open-panel hook there is nothing to show.
    if (!m_deps.interaction.runOpenPanel)
        return;
    OpenPanelRequest panel;
    panel.allowsMultipleSelection = true;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.prompt = QStringLiteral("Add");
    panel.message = QStringLiteral("Choose files or folders to convert.");
    const QList<QUrl> chosen = m_deps.interaction.runOpenPanel(panel);
    if (!chosen.isEmpty())
        addFiles(chosen);
}

bool ConverterViewModel::acceptDroppedFileProviders(const DroppedItemProviders &providers)
{
    DroppedItemProviders kept;
    // Null providers and those without a file URL are dropped. False tells the caller that nothing
    // was accepted.
    for (const auto &provider : providers)
        if (provider && provider->hasFileURL())
            kept.append(provider);
    if (kept.isEmpty())
        return false;
    QPointer<ConverterViewModel> guard(this);
    for (const auto &provider : kept) {
        // A provider may answer on another thread. The result is posted to the main thread and
        // dropped if the model is gone.
        provider->loadFileURL([guard](const DroppedItem &item, const std::optional<QString> &error) {
            MainThread::post([guard, item, error] {
                if (guard)
                    guard->addDroppedItem(item, error);
            });
        });
    }
    return true;
}

bool ConverterViewModel::acceptDroppedUrls(const QList<QUrl> &urls)
{
    DroppedItemProviders providers;
    for (const QUrl &url : urls)
        providers.append(std::make_shared<UrlDropProvider>(url));
    return acceptDroppedFileProviders(providers);
}

void ConverterViewModel::addDroppedItem(const DroppedItem &item, const std::optional<QString> &error)
{
    if (error) {
        setErrorMessage(*error);
        return;
    }
    std::optional<QUrl> url;
    // The item may be a URL, its encoded bytes, or its text. Anything else, or an invalid URL, is
    // ignored.
    if (const auto *value = std::get_if<QUrl>(&item))
        url = *value;
    else if (const auto *data = std::get_if<QByteArray>(&item))
        url = QUrl::fromEncoded(*data);
    else if (const auto *text = std::get_if<QString>(&item))
        url = QUrl(*text);
    if (url && url->isValid())
        addFiles({*url});
}

void ConverterViewModel::clearQueue()
{
    // The queue is left alone while a run is using it.
    if (m_isConverting)
        return;
    setQueue({});
    setResultMessage(std::nullopt);
    setErrorMessage(std::nullopt);
    // Resetting to the first entry first lets pickDefaultConversion keep it if it is still shown.
    setSelectedConversionID(m_catalog.conversions.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(m_catalog.conversions.first().id));
    pickDefaultConversion();
    appendLog(QStringLiteral("Cleared the file list."));
}

void ConverterViewModel::removeQueueItem(const QUuid &id)
{
    if (m_isConverting)
        return;
    const auto extensionBefore = selectedFileExtension();
    QList<QueueItem> kept;
    kept.reserve(m_queue.size());
    for (const QueueItem &item : m_queue)
        if (item.id != id)
            kept.append(item);
    setQueue(kept);
    if (selectedFileExtension() != extensionBefore)
        pickDefaultConversion();
}

QStringList ConverterViewModel::queueFormats() const
{
    QStringList formats;
    QSet<QString> seen;
    for (const QueueItem &item : m_queue) {
        const QString extension = FileExtension::lowerOf(item.url);
        // Distinct lower-cased extensions, in queue order.
        if (!seen.contains(extension)) {
            seen.insert(extension);
            formats << extension;
        }
    }
    return formats;
}

// --- conversion run -------------------------------------------------------------------------------

void ConverterViewModel::convert(bool skipEngineCheck)
{
    // Nothing happens during a run or after shutdown. An empty queue or a missing selection is
    // reported to the user.
    if (m_isConverting || m_shutDown)
        return;
    if (m_queue.isEmpty()) {
        setErrorMessage(QStringLiteral("Add files first."));
        return;
    }
    const auto selected = selectedConversion();
    if (!selected) {
        setErrorMessage(QStringLiteral("Choose what to convert to."));
        return;
    }
    const QString target = selected->target;
    const QHash<QString, std::optional<Conversion>> conversions = queueConversions(target);
    // With skipEngineCheck set, as on the resume after an install, the engine prompt is not shown
    // again.
    if (!skipEngineCheck) {
        if (const auto prompt = enginePrompt(target, conversions)) {
            setActiveSheet(ActiveSheet::enginePrompt(*prompt));
            return;
        }
    }
    setErrorMessage(std::nullopt);
    setResultMessage(std::nullopt);
    setLogLines({});
    setOverallProgress(0);
    // Messages, log and progress are reset before the run starts, so the interface shows a fresh
    // run.
    setIsConverting(true);

    QList<ConversionRun::Job> jobs;
    jobs.reserve(m_queue.size());
    // value gives an empty optional for an extension missing from the table, and the run skips
    // such jobs.
    for (const QueueItem &item : m_queue)
        jobs.append({item.id, item.url, conversions.value(FileExtension::lowerOf(item.url))});
    QList<QueueItem> waiting = m_queue;
    // Every item goes back to waiting, including items finished in an earlier run.
    for (QueueItem &item : waiting)
        item.state = QueueItemState::waiting();
    setQueue(waiting);

    // An earlier run still owns its worker, which is joined before the run is replaced.
    if (m_run)
        m_run->shutdown();
    // Run ids grow with each run, so late callbacks of a replaced run no longer match.
    m_run = std::make_unique<ConversionRun>(*this, ++m_runCounter, std::move(jobs), target);
    m_run->begin();
}

void ConverterViewModel::stopConversion()
{
    if (m_run && !m_run->isFinished())
        m_run->stop();
    // Logged even when no run is in progress.
    appendLog(QStringLiteral("Cancelling\u2026"));
}

bool ConverterViewModel::canConvert() const
{
    return !m_queue.isEmpty() && selectedConversion().has_value() && !m_isConverting;
}

QList<QUrl> ConverterViewModel::completedOutputs() const
{
    QList<QUrl> outputs;
    for (const QueueItem &item : m_queue)
        if (item.state.kind() == QueueItemState::Kind::done)
            outputs << item.state.output();
    return outputs;
}

std::optional<QString> ConverterViewModel::activeOutputDirectory() const
{
    // First the folder chosen for this session, then the saved folder when the custom-folder
    // preference is set. Otherwise none, meaning next to each source.
    if (m_outputDirectory)
        return m_outputDirectory->toLocalFile();
    if (m_settings.outputLocationPreference == OutputLocationPreference::customFolder
        && !m_settings.defaultOutputDirectoryPath.isEmpty())
        return m_settings.defaultOutputDirectoryPath;
    return std::nullopt;
}

QString ConverterViewModel::outputDescription() const
{
    if (m_outputDirectory)
        return m_outputDirectory->toLocalFile();
    if (m_settings.outputLocationPreference == OutputLocationPreference::customFolder
        && !m_settings.defaultOutputDirectoryPath.isEmpty())
        return m_settings.defaultOutputDirectoryPath;
    return QStringLiteral("Next to each original file");
}

void ConverterViewModel::chooseOutputDirectory()
{
    if (!m_deps.interaction.runOpenPanel)
        return;
    OpenPanelRequest panel;
    panel.allowsMultipleSelection = false;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    panel.prompt = QStringLiteral("Choose");
    const QList<QUrl> chosen = m_deps.interaction.runOpenPanel(panel);
    if (chosen.isEmpty())
        return;
    // A non-local choice clears the session folder instead of being kept.
    setOutputDirectory(chosen.first().isLocalFile() ? std::optional<QUrl>(chosen.first()) : std::nullopt);
}

void ConverterViewModel::revealInFileManager(const QList<QUrl> &files)
{
    const UserInteraction &ui = m_deps.interaction;
    // Returns when there is nothing to show, no hook, or the hook showed the files; only a failed
    // reveal goes on.
    if (files.isEmpty() || !ui.revealInFileManager || ui.revealInFileManager(files))
        return;
    // Nothing showed them: say where they are, so that they can be found.
    QStringList folders;
    for (const QUrl &file : files) {
        const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
        // Distinct folders of the local files, in order of the files.
        if (file.isLocalFile() && !folders.contains(folder))
            folders.append(folder);
    }
    if (!ui.runAlert)
        return;
    AlertRequest alert;
    alert.message = QStringLiteral("No file manager opened");
    const QString what = files.size() == 1
        ? QStringLiteral("“") + QFileInfo(files.first().toLocalFile()).fileName() + QStringLiteral("” is")
        : QStringLiteral("The %1 converted files are").arg(files.size());
    constexpr qsizetype foldersShown = 5;
    QStringList shown = folders.mid(0, foldersShown);
    // At most five folders are listed: eight folders give five lines and then "and 3 more
    // folders".
    if (folders.size() > foldersShown)
        shown.append(QStringLiteral("and %1 more folders").arg(folders.size() - foldersShown));
    if (folders.isEmpty())
        alert.informativeText = QString();
    else
        alert.informativeText = folders.size() == 1 ? what + QStringLiteral(" in ") + folders.first() + QLatin1Char('.')
                                                : what + QStringLiteral(" in these folders:\n") + shown.join(QLatin1Char('\n'));
    ui.runAlert(alert);
}

void ConverterViewModel::setState(const QueueItemState &state, const QUuid &id)
{
    // Finds the item by id. An unknown id changes nothing and emits nothing.
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].id == id) {
            m_queue[i].state = state;
            emit queueChanged();
            emit changed();
            return;
        }
    }
}

bool ConverterViewModel::preflightFilePermissions(const QString &input, const std::optional<QString> &outputDirectory)
{
    const QFileInfo source(input);
    // Checks in order: a name that cannot be decoded, a source that cannot be read, then the
    // output folder. Each refusal sets the error message and logs one line.
    if (const std::optional<QString> refusal = UndecodableNames::refusal(input)) {
        setErrorMessage(*refusal);
        appendLog(*refusal);
        return false;
    }
    if (!m_deps.files.isReadable(input)) {
        setErrorMessage(QStringLiteral("Velmora cannot read ") + source.fileName()
                        + QStringLiteral(". Add it again with Add Files, or move it to a folder you can open."));
        appendLog(QStringLiteral("Permission issue: cannot read ") + input);
        return false;
    }
    // With no output directory, the output goes next to the source.
    const QString folder = outputDirectory ? *outputDirectory : source.absolutePath();
    const QFileInfo target(folder);
    if (target.exists()) {
        if (target.isDir() && m_deps.files.isWritable(folder))
            return true;
        setErrorMessage(QStringLiteral("Velmora cannot write to ") + target.fileName()
                        + QStringLiteral(". Choose another output folder."));
        appendLog(QStringLiteral("Permission issue: cannot write to ") + folder);
        return false;
    }
    // A folder that does not exist yet passes when its parent folder is writable, so it can be
    // created.
    if (m_deps.files.isWritable(QFileInfo(QDir::cleanPath(folder)).absolutePath()))
        return true;
    setErrorMessage(QStringLiteral("Velmora cannot create the output folder. Choose another one."));
    appendLog(QStringLiteral("Permission issue: cannot create ") + folder);
    return false;
}

// --- application information ---------------------------------------------------------------------

bool ConverterViewModel::mayQuit()
{
    // Asks only when an install is running outside the terminal and an alert can be shown;
    // otherwise quitting is allowed.
    if (!m_isInstallingEngines || m_installUsesTerminal || !m_deps.interaction.runAlert)
        return true;
    AlertRequest alert;
    alert.style = AlertRequest::Style::warning;
    alert.message = QStringLiteral("An engine install is still running");
    alert.informativeText = QStringLiteral("Quitting now stops it half-way, which can leave Homebrew with a broken "
                                           "package. Keep Velmora open until the install has finished.");
    alert.buttons = {QStringLiteral("Keep Velmora Open"), QStringLiteral("Quit Anyway")};
    // Button 1 is "Quit Anyway", so only that answer allows the quit.
    return m_deps.interaction.runAlert(alert) == 1;
}

void ConverterViewModel::checkForUpdates()
{
    if (m_shutDown)
        return;
    // Created on first use and owned by this model as its QObject parent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    const QString version = AppInfo::version();
    QNetworkReply *reply = m_network->get(UpdateCheck::request(m_deps.updateFeedURL, version));
    connect(reply, &QNetworkReply::finished, this, [this, reply, version] {
        // deleteLater keeps the reply valid for the rest of this handler.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The first argument is true only for a network error that came with no HTTP status.
        const UpdateCheckOutcome outcome = UpdateCheck::evaluate(
            reply->error() != QNetworkReply::NoError && status == 0, status, reply->readAll(), version);
        const AlertRequest alert = UpdateCheck::alert(outcome, version);
        const int answer = m_deps.interaction.runAlert ? m_deps.interaction.runAlert(alert) : -1;
        // Only the first button of an update-available alert opens the link. Without an alert hook
        // the answer is -1.
        if (outcome.kind == UpdateCheckOutcome::Kind::updateAvailable && answer == 0)
            openLink(outcome.link);
        emit updateCheckFinished();
    });
}

void ConverterViewModel::reportProblem()
{
    if (m_shutDown)
        return;
    const QString version = AppInfo::version();
    const QString build = AppInfo::build();
    const QString address = AppInfo::supportAddress();
    const QUrl mail = ProblemReport::mailtoURL(
        address, ProblemReport::subject(version, build),
        ProblemReport::body(version, build, AppInfo::osVersion(), AppInfo::hardwareModel(), AppInfo::processorName(),
                            // The last launch's findings are not this machine's word yet.
                            ProblemReport::enginesSummary(m_hasScannedEngines ? m_toolStatuses : QList<ToolStatus>())));
    // deliver runs on the main thread and returns at once if the model is gone.
    auto deliver = [guard = QPointer<ConverterViewModel>(this), mail, address, version, build](bool hasHandler) {
        if (!guard)
            return;
        const UserInteraction &ui = guard->m_deps.interaction;
        // Mail opens only if the URL is valid, a handler was found, and the hook opened it.
        // Otherwise the address is copied and an alert explains.
        if (!(mail.isValid() && hasHandler && ui.openUrl && ui.openUrl(mail))) {
            if (ui.setClipboardText)
                ui.setClipboardText(address);
            if (ui.runAlert)
                ui.runAlert(ProblemReport::noMailAlert(address, version, build));
        }
        emit guard->problemReportFinished();
    };
    // Asking the desktop for a mail program starts a process: not on the main thread.
    m_pool->start([query = m_deps.hasMailHandler, deliver] {
        bool hasHandler = false;
        try {
            // A missing query, or one that throws, counts as no mail handler.
            hasHandler = query && query();
        } catch (...) {
        }
        MainThread::post([deliver, hasHandler] { deliver(hasHandler); });
    });
}

void ConverterViewModel::openLink(const QUrl &url)
{
    const UserInteraction &ui = m_deps.interaction;
    // A link that cannot be opened is copied to the clipboard, and the user is told so.
    if (ui.openUrl && ui.openUrl(url))
        return;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (ui.setClipboardText)
        ui.setClipboardText(text);
    if (ui.runAlert) {
        AlertRequest alert;
        alert.message = QStringLiteral("The link could not be opened");
        alert.informativeText = text + QStringLiteral(" is on the clipboard.");
        ui.runAlert(alert);
    }
}

void ConverterViewModel::markWelcomeShown()
{
    m_deps.settingsStore.setWelcomeShown(true);
}

// --- engine installation -----------------------------------------------------------------------------

void ConverterViewModel::installEngines(const QList<ToolStatus> &statuses)
{
    if (m_shutDown)
        return;
    m_install->installEngines(statuses);
}

void ConverterViewModel::installAndConvert(const EnginePrompt &prompt)
{
    if (m_shutDown || m_isInstallingEngines)
        return;
    // The flag makes finishInstallProgress start the conversion again once the install succeeds.
    m_resumeConversionAfterInstall = true;
    QList<ToolStatus> statuses;
    // Statuses follow the order of m_toolStatuses, limited to the prompt's tools.
    for (const ToolStatus &status : m_toolStatuses)
        if (prompt.toolIDs.contains(status.tool.id))
            statuses.append(status);
    installEngines(statuses);
}

void ConverterViewModel::installMissingForSelection()
{
    QSet<QString> ids;
    for (const ConversionToolRequirement &requirement : missingSelectedToolRequirements())
        ids.insert(requirement.tool.id);
    QList<ToolStatus> statuses;
    // Only actionable statuses of the selection's missing tools are installed.
    for (const ToolStatus &status : m_toolStatuses)
        if (ids.contains(status.tool.id) && EngineInstall::isActionable(status))
            statuses.append(status);
    installEngines(statuses);
}

void ConverterViewModel::installHomebrew()
{
    if (m_shutDown)
        return;
    m_install->installHomebrew();
}

void ConverterViewModel::appendInstallLine(const QString &line)
{
    m_installLog.append(line);
    // Trims the install log to 400 lines, then copies the line into the activity log, which has
    // its own limit.
    if (m_installLog.size() > kInstallLogLimit)
        m_installLog.remove(0, m_installLog.size() - kInstallLogLimit);
    emit installLogChanged();
    emit changed();
    appendLog(line);
}

void ConverterViewModel::finishInstallProgress(bool success, const QString &message)
{
    setInstallSucceeded(success);
    // The resume flag is cleared whether or not the install succeeded, so a failed install never
    // leads to a later conversion.
    if (m_resumeConversionAfterInstall) {
        m_resumeConversionAfterInstall = false;
        if (success) {
            setActiveSheet(std::nullopt);
            appendLog(QStringLiteral("Engines ready; converting."));
            QPointer<ConverterViewModel> guard(this);
            // Queued so the conversion starts after the install state below is settled.
            // convert(true) skips the engine prompt.
            QMetaObject::invokeMethod(
                this,
                [guard] {
                    if (guard)
                        guard->convert(true);
                },
                Qt::QueuedConnection);
        }
    }
    setIsInstallingEngines(false);
    setInstallStatusMessage(message);
    setInstallDetailMessage(success ? QStringLiteral("Engine list is up to date.")
                                    : QStringLiteral("The log below shows the last command output."));
    setInstallUsesTerminal(false);
    // On success the progress bar is shown full.
    if (success && m_installProgressTotal > 0)
        setInstallProgressCompleted(m_installProgressTotal);
    emit installFinished(success);
}

void ConverterViewModel::copyInstallCommand(const ToolStatus &status)
{
    std::optional<QString> command = status.tool.installCommand;
    // A tool that is found but broken gets its repair command when it has one, else its install
    // command.
    if (status.resolvedPath && status.problem && status.tool.repairCommand)
        command = status.tool.repairCommand;
    if (!command)
        return;
    if (m_deps.interaction.setClipboardText)
        m_deps.interaction.setClipboardText(*command);
    appendLog(QStringLiteral("Copied: ") + *command);
}

void ConverterViewModel::copyAllMissingInstallCommands()
{
    QStringList commands;
    for (const ToolStatus &status : actionableToolStatuses()) {
        // For each actionable tool: the repair command when the tool was found, the install
        // command when not. A tool with neither adds nothing.
        const auto &command = status.resolvedPath ? status.tool.repairCommand : status.tool.installCommand;
        if (command)
            commands << *command;
    }
    copyCommands(commands);
}

void ConverterViewModel::copyMissingInstallCommands()
{
    QStringList commands;
    for (const ConversionToolRequirement &requirement : missingSelectedToolRequirements()) {
        std::optional<QString> command;
        if (const auto found = status(requirement.tool.id)) {
            // Prefers the command from the tool's status. It falls back to the requirement's
            // install command when the tool has no status or the status gives none.
            if (!found->resolvedPath)
                command = found->tool.installCommand;
            else if (found->problem)
                command = found->tool.repairCommand;
        }
        if (!command)
            command = requirement.tool.installCommand;
        if (command)
            commands << *command;
    }
    copyCommands(commands);
}

void ConverterViewModel::copyCommands(const QStringList &commands)
{
    if (commands.isEmpty())
        return;
    QStringList distinct;
    // Duplicates are removed in first-seen order. The rest are copied as one text, one command per
    // line.
    for (const QString &command : commands)
        if (!distinct.contains(command))
            distinct << command;
    if (m_deps.interaction.setClipboardText)
        m_deps.interaction.setClipboardText(distinct.join(QLatin1Char('\n')));
    appendLog(QStringLiteral("Copied ") + QString::number(distinct.size()) + QStringLiteral(" install command")
              + (distinct.size() == 1 ? QString() : QStringLiteral("s")) + QLatin1Char('.'));
}

bool ConverterViewModel::showsInstallProgress() const
{
    // Stays shown after the install ends for as long as a status message is set.
    return m_isInstallingEngines || m_installStatusMessage.has_value();
}

std::optional<double> ConverterViewModel::installProgressFraction() const
{
    // No total means no fraction; 2 of 5 gives 0.4.
    if (m_installProgressTotal < 1)
        return std::nullopt;
    return double(m_installProgressCompleted) / double(m_installProgressTotal);
}

void ConverterViewModel::openWebsite(const EngineTool &tool)
{
    const QUrl url(tool.websiteURL, QUrl::StrictMode);
    // StrictMode rejects malformed addresses, so an empty or invalid one opens nothing.
    if (tool.websiteURL.isEmpty() || !url.isValid() || !m_deps.interaction.openUrl)
        return;
    m_deps.interaction.openUrl(url);
}

void ConverterViewModel::openSystemSettings(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const auto &open = m_deps.interaction.openUrl;
    if (!open)
        return;
    // An address without a scheme, or one that fails to open, falls back to opening the system
    // settings application.
    if (url.isValid() && !url.scheme().isEmpty() && open(url))
        return;
    open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app")));
}

// --- settings actions ------------------------------------------------------------------------------

void ConverterViewModel::saveSettings(bool rescan)
{
    // The change stays in effect for this session either way; the user must
    // know it will not be there next time.
    if (!m_deps.settingsStore.save(m_settings))
        setErrorMessage(QStringLiteral("Your settings could not be saved, so this change lasts only until Velmora quits."));
    // The rescan is queued for the next turn of the event loop, after the settings signals have
    // been handled.
    if (rescan) {
        QPointer<ConverterViewModel> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard)
                    guard->refreshTools();
            },
            Qt::QueuedConnection);
    }
}

void ConverterViewModel::chooseDefaultOutputDirectory()
{
    if (!m_deps.interaction.runOpenPanel)
        return;
    OpenPanelRequest panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    panel.prompt = QStringLiteral("Choose");
    const QList<QUrl> chosen = m_deps.interaction.runOpenPanel(panel);
    if (chosen.isEmpty() || !chosen.first().isLocalFile())
        return;
    // Path and preference are set in two steps, and each step emits the settings signals.
    AppSettings settings = m_settings;
    settings.defaultOutputDirectoryPath = chosen.first().toLocalFile();
    setSettings(settings);
    settings.outputLocationPreference = OutputLocationPreference::customFolder;
    setSettings(settings);
    saveSettings(true);
}

void ConverterViewModel::clearDefaultOutputDirectory()
{
    AppSettings settings = m_settings;
    settings.defaultOutputDirectoryPath.clear();
    setSettings(settings);
    settings.outputLocationPreference = OutputLocationPreference::sourceFolder;
    setSettings(settings);
    saveSettings(true);
}

void ConverterViewModel::setOutputLocationPreference(OutputLocationPreference preference)
{
    AppSettings settings = m_settings;
    settings.outputLocationPreference = preference;
    setSettings(settings);
    saveSettings(true);
}

void ConverterViewModel::chooseEnginePath(const EngineTool &tool)
{
    if (!m_deps.interaction.runOpenPanel)
        return;
    OpenPanelRequest panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.prompt = QStringLiteral("Choose");
    const QList<QUrl> chosen = m_deps.interaction.runOpenPanel(panel);
    if (chosen.isEmpty() || !chosen.first().isLocalFile())
        return;
    AppSettings settings = m_settings;
    settings.enginePathOverrides.insert(tool.id, chosen.first().toLocalFile());
    setSettings(settings);
    saveSettings(true);
}

void ConverterViewModel::clearEnginePath(const EngineTool &tool)
{
    AppSettings settings = m_settings;
    settings.enginePathOverrides.remove(tool.id);
    setSettings(settings);
    saveSettings(true);
}

void ConverterViewModel::setEnginePathOverride(const QString &toolID, const QString &path)
{
    AppSettings settings = m_settings;
    // Whitespace is trimmed, and a blank path removes the override. The change is saved without a
    // rescan.
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        settings.enginePathOverrides.remove(toolID);
    else
        settings.enginePathOverrides.insert(toolID, trimmed);
    setSettings(settings);
    saveSettings(false);
}

void ConverterViewModel::resetSettings()
{
    // Only the three preference keys are removed; the welcome flag and the scan snapshot stay.
    m_deps.settingsStore.reset();
    setSettings(m_deps.settingsStore.load());
    // The session's output folder is cleared too, and the tools are then scanned again under the
    // default settings.
    setOutputDirectory(std::nullopt);
    appendLog(QStringLiteral("Settings reset."));
    QPointer<ConverterViewModel> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (guard)
                guard->refreshTools();
        },
        Qt::QueuedConnection);
}
