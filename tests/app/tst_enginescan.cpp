// Engine scans, the welcome rule, Homebrew detection and readiness.
#include "AppTestSupport.h"
#include "app/HomebrewLocator.h"
#include "core/Errors.h"
#include "converters/engines/EngineRunners.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"
#include "support/FailureCapture.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Four conversions whose IDs are the keys of kNeeds, in a fixed order: the readiness test reads
// them back by index, with 0 for mp4-to-gif, 1 for png-to-jpg, 2 for md-to-pdf and 3 for
// odd-to-gif, so reordering this list changes what that test checks.
ConversionCatalog fixtureCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {makeConversion("mp4-to-gif", {"mp4", "gif"}, "video"),
                           makeConversion("png-to-jpg", {"png", "jpg"}, "image"),
                           makeConversion("md-to-pdf", {"md", "html", "pdf"}, "document", ConversionKind::multiStage),
                           makeConversion("odd-to-gif", {"odd", "gif"}, "image")};
    return catalog;
}

// The tools each fixture conversion needs, passed to tableAssessment. The odd-to-gif entry is the
// one the readiness test expects to read "Unsupported". md-to-pdf lists sips beside two engines,
// and the readiness test still counts it as "Needs 2 engines".
const QHash<QString, QStringList> kNeeds = {
    {"mp4-to-gif", {"ffmpeg"}},
    {"png-to-jpg", {"sips"}},
    {"md-to-pdf", {"pandoc", "ffmpeg", "sips"}},
    {"odd-to-gif", {"!", "magick"}},
};

} // namespace

// Drives ConverterViewModel through engine scans, the welcome sheet, broken and unconfined tools,
// readiness memoization and the Homebrew login-shell lookup. Most tests replace checkTools or
// checkSandbox with fakes. The sandbox and Homebrew tests use the wrapper and the home folder
// prepared once in initTestCase.
class TestEngineScan : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // A bubblewrap first on the search path, before anything runs: the real
    // one, or one failing its start while a file "broken" lies beside it.
    QTemporaryDir m_tools;

    // Test dependencies rooted at folder, with the fixture catalog and the table-driven assessment
    // swapped in. Callers then override checkTools or checkSandbox before building the model.
    ModelDependencies dependencies(const QString &folder, FakeDesktop &desktop)
    {
        ModelDependencies deps = testDependencies(folder, desktop);
        deps.loadCatalog = [] { return fixtureCatalog(); };
        deps.supportAssessment = tableAssessment(kNeeds);
        return deps;
    }

private slots:
    // Runs once before every test. Later tests depend on the PATH and HOME set here, so they stay
    // in force for the whole run.
    void initTestCase()
    {
        // Keeps QStandardPaths on test locations so the suite does not touch the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        const QString realBwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        // The wrapper execs the real bwrap, so without one on this machine the sandbox tests
        // cannot run.
        QVERIFY(!realBwrap.isEmpty());
        {
            QFile script(m_tools.filePath("bwrap"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The wrapper prints a bubblewrap-style uid-map error and exits 1 while the file
            // "broken" exists; otherwise it hands every argument to the real bwrap.
            script.write(QStringLiteral("#!/bin/sh\nif [ -e '%1' ]; then echo 'bwrap: setting up uid map: Permission "
                                        "denied' >&2; exit 1; fi\nexec '%2' \"$@\"\n")
                             .arg(m_tools.filePath("broken"), realBwrap)
                             .toUtf8());
        }
        // Owner-only read, write and execute; the script could not be launched as bwrap without
        // the execute bit.
        QFile::setPermissions(m_tools.filePath("bwrap"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Putting the tools folder first makes any lookup of bwrap by PATH find the wrapper rather
        // than the system copy.
        qputenv("PATH", QFile::encodeName(m_tools.path()) + ':' + qgetenv("PATH"));
        // A home of our own, read by the login shell of the Homebrew lookup.
        qputenv("HOME", m_home.path().toLocal8Bit());
        QDir(m_home.path()).mkpath("bin");
        const QString profile = "if [ -f \"$HOME/noisy\" ]; then echo 'Welcome to this machine'; fi\n"
                                "export PATH=\"$HOME/bin:$PATH\"\n";
        // The same profile goes to the bash, zsh and sh login files, so the lookup works whichever
        // shell homebrewThroughTheLoginShell picks.
        for (const char *name : {".bash_profile", ".zprofile", ".profile"}) {
            QFile file(m_home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(profile.toUtf8());
        }
    }

    // An older scan that ends last must not overwrite the newer one, and the
    // model counts as scanning until the newest scan has ended.
    void overlappingScans_data()
    {
        QTest::addColumn<bool>("newerEndsFirst");
        QTest::newRow("older ends first") << false;
        QTest::newRow("newer ends first") << true;
    }
    void overlappingScans()
    {
        // newerEndsFirst chooses which held scan the gate releases first.
        QFETCH(bool, newerEndsFirst);
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // The gate blocks each checkTools call until the test releases it under the same marker,
        // so scans can be made to finish in any order.
        auto gate = std::make_shared<Gate<QList<ToolStatus>>>();
        // Each scan is told apart by the overrides it was given.
        deps.checkTools = [gate](const ToolPaths &paths, std::stop_token stop) {
            return gate->pass(paths.value("marker"), stop);
        };
        ConverterViewModel model(deps);
        // Building the model starts the first scan. It carries no marker override, so it is
        // released under the empty key.
        QVERIFY(gate->waitForCalls(1));
        gate->release("", toolStatuses(allEngineIDs()));
        QVERIFY(waitForFirstScan(model));

        QStringList finished;
        // The third AppSettings field arrives in checkTools as ToolPaths, so "marker" tags which
        // refresh the gate is holding.
        model.setSettings(AppSettings{{}, {}, {{"marker", "older"}}});
        model.refreshTools([&] { finished << "older"; });
        model.setSettings(AppSettings{{}, {}, {{"marker", "newer"}}});
        model.refreshTools([&] { finished << "newer"; });
        // Three calls: the first scan plus the two refreshes, both now parked in the gate.
        QVERIFY(gate->waitForCalls(3));
        // toolStatuses takes the set of missing tools, so older lacks only ffmpeg and newer lacks
        // only pandoc.
        const QList<ToolStatus> older = toolStatuses({"ffmpeg"});
        const QList<ToolStatus> newer = toolStatuses({"pandoc"});
        // When the newer scan ends first, the model stops scanning and runs both completion
        // callbacks in request order. The late older result, waited on for 100 ms, must leave
        // newer in place.
        if (newerEndsFirst) {
            gate->release("newer", newer);
            QTRY_VERIFY(!model.isScanningEngines());
            QCOMPARE(model.toolStatuses(), newer);
            QCOMPARE(finished, (QStringList{"older", "newer"}));
            gate->release("older", older);
            QTest::qWait(100);
        } else {
            gate->release("older", older);
            QTest::qWait(100);
            QVERIFY(model.isScanningEngines());
            QCOMPARE(model.toolStatuses(), toolStatuses(allEngineIDs()));
            QVERIFY(finished.isEmpty());
            gate->release("newer", newer);
            QTRY_VERIFY(!model.isScanningEngines());
        }
        // Both orders end identically: newer's list wins, so ffmpeg counts as installed and pandoc
        // does not.
        QCOMPARE(model.toolStatuses(), newer);
        QCOMPARE(finished, (QStringList{"older", "newer"}));
        QVERIFY(model.isToolInstalled("ffmpeg"));
        QVERIFY(!model.isToolInstalled("pandoc"));
    }

    void welcomeRule_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("brokenTool");
        QTest::addColumn<bool>("sheetOpen");
        QTest::addColumn<bool>("welcomeShown");
        QTest::addColumn<bool>("screenshots");
        QTest::addColumn<bool>("opens");
        // Only a missing or broken engine opens the welcome sheet. A broken system tool such as
        // sips, an already open sheet, a prior answer or screenshot mode each keep it closed.
        QTest::newRow("engine missing") << QStringList{"unar"} << "" << false << false << false << true;
        QTest::newRow("engine broken") << QStringList{} << "pandoc" << false << false << false << true;
        QTest::newRow("all working") << QStringList{} << "" << false << false << false << false;
        QTest::newRow("only a system tool broken") << QStringList{} << "sips" << false << false << false << false;
        QTest::newRow("another sheet open") << QStringList{"unar"} << "" << true << false << false << false;
        QTest::newRow("answered before") << QStringList{"unar"} << "" << false << true << false << false;
        QTest::newRow("screenshot mode") << QStringList{"unar"} << "" << false << false << true << false;
    }
    void welcomeRule()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, brokenTool);
        QFETCH(bool, sheetOpen);
        QFETCH(bool, welcomeShown);
        QFETCH(bool, screenshots);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        QHash<QString, QString> broken;
        if (!brokenTool.isEmpty())
            broken.insert(brokenTool, "exit code 1");
        // An empty brokenTool leaves the broken map empty, so the row tests only the missing set.
        const QList<ToolStatus> statuses = toolStatuses(QSet<QString>(missing.cbegin(), missing.cend()), broken);
        deps.checkTools = [statuses](const ToolPaths &, std::stop_token) { return statuses; };
        deps.settingsStore.setWelcomeShown(welcomeShown);
        if (screenshots)
            deps.arguments << "--render-screenshots" << dir.path();
        ConverterViewModel model(deps);
        // Opened before the first scan ends, so the welcome rule sees a sheet already showing.
        if (sheetOpen)
            model.setActiveSheet(ActiveSheet::coverage());
        QVERIFY(waitForFirstScan(model));
        // When the welcome does not open, the coverage sheet opened above must survive untouched;
        // otherwise no sheet is open.
        const std::optional<ActiveSheet> expected =
            opens ? std::optional(ActiveSheet::welcome())
                  : sheetOpen ? std::optional(ActiveSheet::coverage()) : std::nullopt;
        QCOMPARE(model.activeSheet(), expected);

        // Later scans never open it, even when the first one did not.
        model.setActiveSheet(std::nullopt);
        // Clearing the sheet and the stored answer removes every reason the rule gave earlier for
        // staying closed, so only the first-scan condition can keep it shut now.
        deps.settingsStore.setWelcomeShown(false);
        bool done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.activeSheet(), std::nullopt);
    }

    void brokenToolsAreLoggedAtEveryScan()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // Missing unar, sips broken with a library error, pandoc broken with "killed". Resetting
        // the second entry's path turns that tool into plain missing, so it logs nothing.
        QList<ToolStatus> statuses = toolStatuses({"unar"}, {{"sips", "cannot open libheif.so.1"}, {"pandoc", "killed"}});
        statuses[1].resolvedPath.reset();  // LibreOffice not found: missing, not logged
        deps.checkTools = [statuses](const ToolPaths &, std::stop_token) { return statuses; };
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        // One line per broken tool that has a resolved path, with the tool's display name and its
        // error text.
        const QStringList expected = {"Pandoc is installed but does not start: killed",
                                      "sips is installed but does not start: cannot open libheif.so.1"};
        QCOMPARE(model.logLines(), expected);
        // Two broken tools (sips, pandoc), three missing (the path-less entry, pandoc and unar),
        // three installed. sips is broken but never counted missing, and it is left out of the
        // actionable list.
        QCOMPARE(model.brokenToolCount(), 2);
        QCOMPARE(model.missingToolCount(), 3);  // soffice, pandoc, unar; never the system tool
        QCOMPARE(model.installedToolCount(), 3);
        QStringList actionable;
        for (const ToolStatus &status : model.actionableToolStatuses())
            actionable << status.tool.id;
        QCOMPARE(actionable, (QStringList{"soffice", "pandoc", "unar"}));
        // Missing tools have no resolved path, and an unknown ID has no status at all.
        QCOMPARE(model.resolvedPath("unar"), std::nullopt);
        QCOMPARE(model.resolvedPath("sips"), std::optional<QString>("/usr/bin/sips"));
        QCOMPARE(model.status("nothing"), std::nullopt);
        bool done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        // A rescan with the same broken tools logs the same lines again instead of suppressing
        // repeats.
        QCOMPARE(model.logLines(), expected + expected);
    }

    // A scan that finds engines would run without their sandbox says so in
    // the model and the activity log, at every scan, until one finds them
    // confined again.
    void unconfinedEnginesAreShownAndLogged()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // Shared so the test can clear the problem after the model has copied the lambda. Later
        // scans then read the new value.
        auto problem = std::make_shared<std::optional<QString>>(
            QStringLiteral("bubblewrap cannot start here: setting up uid map: Permission denied"));
        deps.checkSandbox = [problem] { return *problem; };
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        const QString notice =
            QStringLiteral("Conversions run without confinement: bubblewrap cannot start here: setting up uid map: "
                           "Permission denied");
        QCOMPARE(model.sandboxProblem(), *problem);
        QCOMPARE(model.confinementNotice(), std::optional<QString>(notice));
        // The notice is the problem text with a fixed prefix, and each scan that still finds the
        // problem appends it to the log once.
        QCOMPARE(model.logLines(), QStringList{notice});

        bool done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.logLines(), (QStringList{notice, notice}));

        // Once the sandbox works again, the notice disappears and the log keeps its earlier lines
        // but gains none.
        problem->reset();
        done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.sandboxProblem(), std::nullopt);
        QCOMPARE(model.confinementNotice(), std::nullopt);
        QCOMPARE(model.logLines(), (QStringList{notice, notice}));
    }

    // bubblewrap that fails (as without user namespaces), then starts (as
    // once they are allowed), then fails again: at each rescan the panel's notice and
    // what a LibreOffice conversion of an RTF does (converts in the sandbox,
    // or is refused without it) agree.
    void rescanDecidesWhatEnginesDo()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        QVERIFY(folder.mkpath("documents"));
        // The file whose presence makes the PATH wrapper from initTestCase fail at startup.
        const QString broken = m_tools.filePath("broken");
        // Removing the file and refreshing the cached bubblewrap check afterwards keeps a failure
        // here from leaving later tests with a failing sandbox.
        const auto restore = qScopeGuard([&] {
            QFile::remove(broken);
            BubblewrapCheck::refresh();
        });
        const QString input = folder.filePath("documents/letter.rtf");
        {
            QFile letter(input);
            QVERIFY(letter.open(QIODevice::WriteOnly));
            letter.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard Dear reader.\\par}\n");
        }
        const QString output = folder.filePath("documents/letter.pdf");

        // Created before the model exists, so the very first scan already meets a failing bwrap.
        QVERIFY(QFile(broken).open(QIODevice::WriteOnly));
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // The real sandbox check, which launches bwrap by PATH and therefore reaches the wrapper.
        deps.checkSandbox = ModelDependencies::standard().checkSandbox;
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        // Fail, work, fail: each pass changes the wrapper's behavior, rescans, then checks that
        // the notice and a real LibreOffice run agree.
        for (const bool breaks : {true, false, true}) {
            if (breaks)
                QVERIFY(QFile(broken).open(QIODevice::WriteOnly));
            else
                QFile::remove(broken);
            bool done = false;
            model.refreshTools([&] { done = true; });
            QTRY_VERIFY(done);
            QCOMPARE(model.confinementNotice().has_value(), breaks);
            // Removing the old PDF means an output file can only come from this pass's conversion.
            QFile::remove(output);
            const auto failure = failureOf([&] { ConversionEngine::runLibreOffice("rtf", "pdf", input, output, StepContext{}); });
            QCOMPARE(failure.has_value(), breaks);
            QCOMPARE(QFile::exists(output), !breaks);
            // A refusal names the sandbox requirement and carries the wrapper's own uid-map
            // message.
            if (breaks)
                QVERIFY2(failure->second().contains("opens only in the sandbox")
                             && failure->second().contains("setting up uid map"),
                         qPrintable(failure->second()));
        }
    }

    void readinessFollowsEachNewStatusList()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // Despite its name, this list marks every engine as missing, which is why gif reads "Needs
        // 1 engine" after the first scan.
        auto working = std::make_shared<QList<ToolStatus>>(toolStatuses(allEngineIDs()));
        auto calls = std::make_shared<std::atomic<int>>(0);
        deps.checkTools = [working](const ToolPaths &, std::stop_token) { return *working; };
        auto realAssessment = deps.supportAssessment;
        // Counts calls to the real assessment, to show when the model answers from its memo tables
        // instead of asking again.
        deps.supportAssessment = [realAssessment, calls](const Conversion &c, const QSet<QString> &tools) {
            ++*calls;
            return realAssessment(c, tools);
        };
        ConverterViewModel model(deps);
        const Conversion gif = model.catalog().conversions[0];
        const Conversion pdf = model.catalog().conversions[2];
        const Conversion odd = model.catalog().conversions[3];
        // Before the first scan nothing counts as working.
        QCOMPARE(model.readiness(model.catalog().conversions[1]).label(), QString("Needs 1 engine"));
        QVERIFY(waitForFirstScan(model));
        QCOMPARE(model.readiness(gif).label(), QString("Needs 1 engine"));
        QCOMPARE(model.readiness(pdf).label(), QString("Needs 2 engines"));
        QCOMPARE(model.readiness(odd).label(), QString("Unsupported"));
        QCOMPARE(model.readiness(model.catalog().conversions[1]).label(), QString("Built-in"));
        // Once the second list replaces the first, gif moves from needing ffmpeg to Ready, so the
        // second and third fields each shift by one.
        QCOMPARE(model.catalogSummary(), (CatalogReadinessSummary{4, 1, 2, 1, 1}));
        // Unlock counts with all engines missing: sips unlocks nothing because png-to-jpg is
        // already built in. ffmpeg alone unlocks gif, and pdf needs pandoc as well, which gives 2.
        QCOMPARE(model.conversionsUnlocked({}), 0);
        QCOMPARE(model.conversionsUnlocked({"sips"}), 0);
        QCOMPARE(model.conversionsUnlocked({"ffmpeg"}), 1);
        QCOMPARE(model.conversionsUnlocked({"ffmpeg", "pandoc"}), 2);
        const int asked = calls->load();
        QCOMPARE(model.readiness(gif).label(), QString("Needs 1 engine"));
        QCOMPARE(model.conversionsUnlocked({"ffmpeg"}), 1);
        QCOMPARE(calls->load(), asked);  // answered from the memo tables

        // The same list again still empties the tables; a new one changes the answers.
        bool done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.readiness(gif).label(), QString("Needs 1 engine"));
        // The rescan returned an equal list, yet the tables were cleared, so asking again reaches
        // the assessment.
        QVERIFY(calls->load() > asked);
        *working = toolStatuses({"pandoc"});
        done = false;
        model.refreshTools([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.readiness(gif).label(), QString("Ready"));
        QCOMPARE(model.installedToolIDs().contains("ffmpeg"), true);
        QCOMPARE(model.catalogSummary(), (CatalogReadinessSummary{4, 2, 1, 1, 1}));
        QCOMPARE(model.conversionsUnlocked({"pandoc"}), 1);
    }

    // Homebrew found only through the user's login profile; a profile that
    // prints something first makes the answer unusable.
    void homebrewThroughTheLoginShell_data()
    {
        QTest::addColumn<bool>("brewInProfilePath");
        QTest::addColumn<bool>("noisyProfile");
        QTest::addColumn<bool>("found");
        QTest::newRow("on the profile's PATH") << true << false << true;
        QTest::newRow("profile prints first") << true << true << false;
        QTest::newRow("nowhere") << false << false << false;
    }
    void homebrewThroughTheLoginShell()
    {
        QFETCH(bool, brewInProfilePath);
        QFETCH(bool, noisyProfile);
        QFETCH(bool, found);
        // A Homebrew in a usual location would be found without the login shell, so these rows
        // could not test the profile path.
        for (const QString &place : HomebrewLocator::usualLocations())
            if (QFileInfo::exists(place))
                QSKIP("Homebrew is installed in a usual place on this machine");
        const QString brew = m_home.filePath("bin/brew");
        // m_home is shared by every row, so leftovers from an earlier row are cleared first.
        QFile::remove(brew);
        QFile::remove(m_home.filePath("noisy"));
        if (brewInProfilePath) {
            QFile file(brew);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexit 0\n");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // An empty file is enough: the profile only tests whether it exists before printing its
        // greeting.
        if (noisyProfile) {
            QFile file(m_home.filePath("noisy"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Uses zsh when present, otherwise bash, and each reads one of the profiles written in
        // initTestCase.
        const QString shell = QFileInfo::exists("/bin/zsh") ? "/bin/zsh" : "/bin/bash";
        const HomebrewLocator locator(shell, ModelDependencies::standard().runCommand, std::chrono::seconds(15));
        const std::optional<QString> result = locator.locate({});
        QCOMPARE(result.has_value(), found);
        if (found)
            QCOMPARE(*result, brew);
    }

    void homebrewLookupFailuresAnswerNone()
    {
        // A runner that throws: the locator must turn the error into no answer instead of passing
        // it on.
        auto failing = [](const QString &, const QStringList &, std::optional<double>, auto, auto,
                          std::stop_token) -> CommandResult { throw PlatformError::posix(ENOENT); };
        QCOMPARE(HomebrewLocator("/bin/none", failing, std::chrono::seconds(1)).locate({}), std::nullopt);
        // A runner that returns a brew path but with exit 143 and the flag set still yields no
        // answer.
        auto timedOut = [](const QString &, const QStringList &, std::optional<double>, auto, auto, std::stop_token) {
            return CommandResult{143, "/usr/bin/brew", "", true};
        };
        QCOMPARE(HomebrewLocator("/bin/sh", timedOut, std::chrono::seconds(1)).locate({}), std::nullopt);
    }
};

// Runs the tests without a GUI application. The moc include supplies the meta-object code for the
// Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEngineScan)
#include "tst_enginescan.moc"
