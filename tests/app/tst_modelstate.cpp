// The model's start, its published properties, the activity log and the
// small state types.
#include "AppTestSupport.h"
#include "core/catalog/CatalogError.h"

#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>

namespace {

// Two conversions in different categories, with mp4-to-gif listed first; that is the one the
// start-up tests expect the model to select.
ConversionCatalog smallCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {makeConversion("mp4-to-gif", {"mp4", "gif"}, "video"),
                           makeConversion("png-to-jpg", {"png", "jpg"}, "image")};
    return catalog;
}

} // namespace

// Each test builds its own ConverterViewModel; the temporary folder and the fake desktop are kept
// by the fixture and reused by every test.
class TestModelState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDesktop m_desktop;

    // Starts from testDependencies rooted in the fixture's temporary folder and swaps in the
    // two-record catalog; tests change further fields on the returned copy before they construct a
    // model.
    ModelDependencies dependencies()
    {
        ModelDependencies deps = testDependencies(m_dir.path(), m_desktop);
        deps.loadCatalog = [] { return smallCatalog(); };
        return deps;
    }

private slots:
    // Test mode points QStandardPaths at test-specific locations. It is set once, before any model
    // exists, so no test touches the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The selection, legal notices, empty log, missing error and empty queue are all in place as
    // soon as the constructor returns; the engine scan comes later.
    void startSelectsTheFirstConversionAndScans()
    {
        ModelDependencies deps = dependencies();
        // The first conversion needs an engine that is missing: it is
        // selected all the same.
        deps.checkTools = [](const ToolPaths &, std::stop_token) { return toolStatuses({"ffmpeg"}); };
        deps.loadLegalNotices = [] { return QString("Notices"); };
        ConverterViewModel model(deps);
        // The selection is made in the constructor, before any scan result exists.
        QCOMPARE(model.selectedConversionID(), std::optional<QString>("mp4-to-gif"));
        QCOMPARE(model.legalNoticeText(), QString("Notices"));
        QVERIFY(model.logLines().isEmpty());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QVERIFY(model.queue().isEmpty());
        QCOMPARE(model.isScanningEngines(), false);  // the scan starts with the event loop
        // Spins the event loop until the scan has either started or already filled the statuses,
        // so a scan that ends between two polls still passes.
        QTRY_VERIFY(model.isScanningEngines() || !model.toolStatuses().isEmpty());
        QVERIFY(waitForFirstScan(model));
        // The scan lists ffmpeg, which mp4-to-gif needs, and the selection survives it.
        QCOMPARE(model.selectedConversionID(), std::optional<QString>("mp4-to-gif"));
    }

    // Uses a folder of its own because the first model keeps its scan findings there, and the
    // second model must find exactly those.
    void theLastScanStandsUntilThisLaunchScans()
    {
        QTemporaryDir dir;
        ModelDependencies deps = testDependencies(dir.path(), m_desktop);
        deps.loadCatalog = [] { return smallCatalog(); };
        deps.checkTools = [](const ToolPaths &, std::stop_token) { return toolStatuses({"ffmpeg"}); };
        // The first launch shows where the tools lie until its scan ends.
        deps.locateTools = [](const ToolPaths &) { return toolStatuses({"pandoc"}); };
        {
            // Scoped so that the first model is destroyed, with its findings kept, before the
            // second one is built.
            ConverterViewModel first(deps);
            // Before the scan ends, the statuses come from locateTools.
            QCOMPARE(first.toolStatuses(), toolStatuses({"pandoc"}));
            QVERIFY(!first.hasScannedEngines());
            QVERIFY(waitForFirstScan(first));
            // Once the scan finishes, its result replaces the located statuses.
            QCOMPARE(first.toolStatuses(), toolStatuses({"ffmpeg"}));
        }
        // The next launch starts with those findings, its own scan started by hand.
        deps.scansAtStart = false;
        // qFatal aborts the whole test run, so any call to locateTools when kept findings exist
        // fails loudly.
        deps.locateTools = [](const ToolPaths &) -> QList<ToolStatus> { qFatal("the kept findings stand"); };
        deps.checkTools = [](const ToolPaths &, std::stop_token) { return toolStatuses({"pandoc"}); };
        ConverterViewModel next(deps);
        // The kept ffmpeg statuses from the earlier scan are shown, and with them ffmpeg does not
        // count as installed.
        QCOMPARE(next.toolStatuses(), toolStatuses({"ffmpeg"}));
        QVERIFY(!next.isToolInstalled("ffmpeg"));
        // Loaded findings do not count as a scan, and with scansAtStart false no scan starts on
        // its own.
        QVERIFY(!next.hasScannedEngines());
        QVERIFY(!next.isScanningEngines());
        next.refreshTools();
        QVERIFY(waitForFirstScan(next));
        QCOMPARE(next.toolStatuses(), toolStatuses({"pandoc"}));
        // After the pandoc-list scan, ffmpeg is reported as installed, so the statuses decide
        // isToolInstalled.
        QVERIFY(next.isToolInstalled("ffmpeg"));
    }

    void staleTemporaryItemsAreRemovedOffTheMainThread()
    {
        ModelDependencies deps = dependencies();
        // The flag is held through a shared_ptr so it lives as long as any copy of the callable.
        // It is atomic because the callable writes it on another thread while the test thread
        // reads it.
        auto thread = std::make_shared<std::atomic<QThread *>>(nullptr);
        deps.removeStaleTemporaryItems = [thread] { *thread = QThread::currentThread(); };
        ConverterViewModel model(deps);
        // Polls the event loop until the cleanup has run at least once.
        QTRY_VERIFY(thread->load() != nullptr);
        QVERIFY(thread->load() != QThread::currentThread());
        // The standard dependencies also set a cleanup callable.
        QVERIFY(ModelDependencies::standard().removeStaleTemporaryItems);
    }

    // The failure code picks the exception: 0 throws missingResource and 1 throws duplicateIDs
    // with a and b. The message column is the description the model must show.
    void catalogFailureKeepsAnEmptyCatalogAndTheMessage_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << 0 << "conversions.json could not be found in the application bundle.";
        QTest::newRow("duplicates") << 1 << "conversions.json contains duplicate conversion IDs: a, b.";
    }
    void catalogFailureKeepsAnEmptyCatalogAndTheMessage()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        ModelDependencies deps = dependencies();
        // The loader throws instead of returning, as a failing catalog read does.
        deps.loadCatalog = [failure]() -> ConversionCatalog {
            if (failure == 0)
                throw CatalogError::missingResource();
            throw CatalogError::duplicateIDs({"a", "b"});
        };
        // Declared before the model, so it outlives the model that calls the lambda holding a
        // reference to it.
        std::atomic<int> scans = 0;
        deps.checkTools = [&scans](const ToolPaths &, std::stop_token) {
            ++scans;
            return toolStatuses();
        };
        ConverterViewModel model(deps);
        // The constructor catches the catalog error and publishes its description as the error
        // message.
        QCOMPARE(model.errorMessage(), std::optional<QString>(message));
        QVERIFY(model.catalog().conversions.isEmpty());
        QCOMPARE(model.selectedConversionID(), std::nullopt);
        QVERIFY(model.logLines().isEmpty());
        QVERIFY(model.visibleConversions().isEmpty());
        // With no catalog, the summary reads zero shown of zero.
        QCOMPARE(model.scopedSummary(), QString("0 shown of 0"));
        QCOMPARE(model.catalogSummary(), CatalogReadinessSummary());
        QVERIFY(waitForFirstScan(model));
        // A failed catalog still leads to exactly one engine scan.
        QCOMPARE(scans.load(), 1);
    }

    void logKeepsTheLast500Lines()
    {
        ConverterViewModel model(dependencies());
        QVERIFY(waitForFirstScan(model));
        // 500 calls fill the log exactly to its limit.
        for (int i = 0; i < 500; ++i)
            model.stopConversion();  // one "Cancelling…" line each
        QCOMPARE(model.logLines().size(), 500);
        model.setEnginePathOverride("pandoc", "/x");
        // Created after the path override, so it counts only the signals of the copy below.
        QSignalSpy logSpy(&model, &ConverterViewModel::logLinesChanged);
        model.copyInstallCommand(toolStatuses({"pandoc"}).at(2));
        // One more line arrives and the oldest one goes, so the size stays at 500: 500 lines plus
        // 1 appended gives 501, trimmed back to 500.
        QCOMPARE(model.logLines().size(), 500);
        QCOMPARE(model.logLines().last(), QString("Copied: brew install pandoc"));
        // The oldest remaining line is still one of the cancel lines, so the trim removed from the
        // front.
        QCOMPARE(model.logLines().first(), QString("Cancelling\u2026"));
        QCOMPARE(logSpy.count(), 2);  // the append, then the trim
    }

    // Every assignment announces itself, also of an unchanged value, and the
    // filter properties re-pick the conversion each time.
    void assignmentsAnnounceAndFiltersRepick()
    {
        // Waiting for the first scan keeps its signals out of the spies created below.
        ConverterViewModel model(dependencies());
        QVERIFY(waitForFirstScan(model));
        QSignalSpy changed(&model, &ConverterViewModel::changed);
        QSignalSpy search(&model, &ConverterViewModel::searchTextChanged);
        QSignalSpy selection(&model, &ConverterViewModel::selectedConversionIDChanged);

        // An unchanged empty search text still emits.
        model.setSearchText("");
        QCOMPARE(search.count(), 1);
        QCOMPARE(selection.count(), 0);  // the selection is among the candidates: kept

        // Clears the selection so the next filter assignment has to choose one.
        model.setSelectedConversionID(std::nullopt);
        model.setSearchText("");
        QCOMPARE(selection.count(), 2);  // nil, then the pick
        // The re-pick takes the first visible conversion, mp4-to-gif.
        QCOMPARE(model.selectedConversionID(), std::optional<QString>("mp4-to-gif"));

        // Two identical null assignments each emit changed, which gives the two sheet entries in
        // the tally.
        model.setActiveSheet(std::nullopt);
        model.setActiveSheet(std::nullopt);
        QCOMPARE(changed.count(), 6);  // search, nil, search + pick, two sheets
    }

    void sheetsAndStates()
    {
        EnginePrompt a;
        a.id = QUuid::createUuid();
        a.toolIDs = {"ffmpeg"};
        a.purpose = "to convert clip.mp4 to GIF";
        a.readyCount = 0;
        a.totalCount = 1;
        // b copies every field of a and gets only a new id, so the checks below turn on the id
        // alone.
        EnginePrompt b = a;
        b.id = QUuid::createUuid();
        QVERIFY(ActiveSheet::enginePrompt(a) != ActiveSheet::enginePrompt(b));
        QVERIFY(ActiveSheet::enginePrompt(a).id() != ActiveSheet::enginePrompt(b).id());
        QCOMPARE(ActiveSheet::enginePrompt(a), ActiveSheet::enginePrompt(a));
        // The prompt sheet's id is "prompt-" followed by the upper-case UUID without braces.
        QCOMPARE(ActiveSheet::enginePrompt(a).id(), "prompt-" + a.id.toString(QUuid::WithoutBraces).toUpper());
        // mid(7) skips the seven characters of "prompt-". The 36 characters left are upper-case
        // hex digits and hyphens.
        QVERIFY(ActiveSheet::enginePrompt(a).id().mid(7).contains(QRegularExpression("^[0-9A-F-]{36}$")));
        QCOMPARE(ActiveSheet::welcome().id(), QString("welcome"));
        QCOMPARE(ActiveSheet::installing().id(), QString("installing"));
        // The hash of equal sheets is stable across separate constructions.
        QCOMPARE(qHash(ActiveSheet::enginePrompt(a)), qHash(ActiveSheet::enginePrompt(a)));

        // Queue states compare both the case and its payload: the same text under failed and
        // skipped is unequal and hashes differently, and done differs by URL.
        QCOMPARE(QueueItemState::failed("x"), QueueItemState::failed("x"));
        QVERIFY(QueueItemState::failed("x") != QueueItemState::skipped("x"));
        QVERIFY(QueueItemState::done(QUrl::fromLocalFile("/a")) != QueueItemState::done(QUrl::fromLocalFile("/b")));
        QVERIFY(qHash(QueueItemState::failed("x")) != qHash(QueueItemState::skipped("x")));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestModelState)
#include "tst_modelstate.moc"
