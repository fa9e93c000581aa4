// Settings: how they are stored and read back, and the settings actions.
#include "AppTestSupport.h"
#include "app/AppSettingsStore.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

// Every test uses its own temporary folder or the home folder redirected in initTestCase, so no
// real user settings are read or changed.
class TestAppSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Both variables are set before any store or QSettings is built, since the settings path is
    // resolved from them when first needed.
    void initTestCase()
    {
        // The standard location must land in a folder of this test.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }

    // A store built without a path uses the user-scope INI location with the same organization and
    // application name, so QSettings finds the same file.
    void standardLocationIsAnIniFileNamedVelmora()
    {
        const AppSettingsStore store;
        AppSettings settings;
        settings.defaultOutputDirectoryPath = "/srv/out";
        store.save(settings);
        const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Velmora", "Velmora").fileName();
        QVERIFY(file.startsWith(m_home.path()));
        QVERIFY(file.endsWith("Velmora/Velmora.ini"));
        QVERIFY(QFile::exists(file));
        QCOMPARE(store.load(), settings);
        // Clears the stored preferences so this saved folder does not linger in the redirected
        // home.
        store.reset();
    }

    // Each row writes raw values with QSettings and loads them; an invalid QVariant means the key
    // is not written at all.
    void storedValuesReadBack_data()
    {
        QTest::addColumn<QVariant>("preference");
        QTest::addColumn<QVariant>("folder");
        QTest::addColumn<QVariant>("overrides");
        QTest::addColumn<AppSettings>("expected");

        AppSettings defaults;
        QTest::newRow("nothing stored") << QVariant() << QVariant() << QVariant() << defaults;

        AppSettings custom;
        custom.outputLocationPreference = OutputLocationPreference::customFolder;
        custom.defaultOutputDirectoryPath = "/Users/me/Out put";
        QTest::newRow("custom folder") << QVariant("customFolder") << QVariant("/Users/me/Out put") << QVariant()
                                       << custom;
        // The preference name is matched case-sensitively, so "CustomFolder" falls back to the
        // default.
        QTest::newRow("preference in other case") << QVariant("CustomFolder") << QVariant() << QVariant() << defaults;
        // A preference that is not text and a folder that is a list are both ignored, leaving
        // defaults.
        QTest::newRow("preference not text") << QVariant(1) << QVariant(QStringList{"a", "b"}) << QVariant()
                                             << defaults;

        AppSettings kept;
        kept.enginePathOverrides = {{"ffmpeg", "/opt/ff/ffmpeg"}, {"pandoc", " /opt/pandoc "}};
        // Whitespace-only values are dropped, but non-blank values are kept with their surrounding
        // spaces.
        QTest::newRow("blank override dropped, spaces kept")
            << QVariant() << QVariant()
            << QVariant(QVariantMap{{"ffmpeg", "/opt/ff/ffmpeg"}, {"pandoc", " /opt/pandoc "}, {"unar", "  \n"}})
            << kept;

        AppSettings others;
        others.enginePathOverrides = {{"ffmpeg", "/opt/ff/ffmpeg"}};
        QTest::newRow("one entry not text: only it is dropped")
            << QVariant() << QVariant() << QVariant(QVariantMap{{"ffmpeg", "/opt/ff/ffmpeg"}, {"pandoc", 42}})
            << others;
        // A single text value where a map is expected drops all overrides.
        QTest::newRow("overrides not a dictionary") << QVariant() << QVariant() << QVariant("/opt/ff/ffmpeg")
                                                    << defaults;
    }
    void storedValuesReadBack()
    {
        QFETCH(QVariant, preference);
        QFETCH(QVariant, folder);
        QFETCH(QVariant, overrides);
        QFETCH(AppSettings, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.ini");
        {
            QSettings raw(file, QSettings::IniFormat);
            if (preference.isValid())
                raw.setValue("outputLocationPreference", preference);
            if (folder.isValid())
                raw.setValue("defaultOutputDirectoryPath", folder);
            if (overrides.isValid())
                raw.setValue("enginePathOverrides", overrides);
        }
        QCOMPARE(AppSettingsStore(file).load(), expected);
    }

    // Reset removes the stored preferences but leaves the welcome flag set.
    void saveWritesEveryKeyAndResetKeepsTheWelcomeAnswer()
    {
        QTemporaryDir dir;
        const AppSettingsStore store(dir.filePath("settings.ini"));
        AppSettings settings;
        settings.outputLocationPreference = OutputLocationPreference::customFolder;
        settings.defaultOutputDirectoryPath = "/tmp/é out";
        settings.enginePathOverrides = {{"magick", "/usr/bin/convert-im6.q16"}};
        store.save(settings);
        store.setWelcomeShown(true);
        QCOMPARE(store.load(), settings);
        {
            QSettings raw(dir.filePath("settings.ini"), QSettings::IniFormat);
            // The preference is stored as its name, the same text the raw-value tests write.
            QCOMPARE(raw.value("outputLocationPreference").toString(), QString("customFolder"));
        }
        store.reset();
        QCOMPARE(store.load(), AppSettings());
        QVERIFY(store.welcomeShown());
        QSettings raw(dir.filePath("settings.ini"), QSettings::IniFormat);
        // After reset the keys are gone from the file rather than rewritten with defaults.
        QVERIFY(!raw.contains("outputLocationPreference"));
        QVERIFY(!raw.contains("enginePathOverrides"));
    }

    // The last scan's statuses come back for the same engine paths only.
    void lastScanReadsBackForTheSamePaths_data()
    {
        // Statuses are always stored with ffmpeg at /opt/ff/ffmpeg; each row reads them back with
        // other paths or a shortened list.
        QTest::addColumn<ToolPaths>("readWith");
        QTest::addColumn<bool>("dropOneTool");
        QTest::addColumn<bool>("readsBack");
        const ToolPaths scanned{{"ffmpeg", "/opt/ff/ffmpeg"}};
        QTest::newRow("same paths") << scanned << false << true;
        QTest::newRow("other paths") << ToolPaths{{"ffmpeg", "/usr/bin/ffmpeg"}} << false << false;
        QTest::newRow("no paths") << ToolPaths() << false << false;
        // Storing one status fewer than the known tools leaves nothing to read back, even with the
        // same paths.
        QTest::newRow("a known tool not kept") << scanned << true << false;
    }

    void lastScanReadsBackForTheSamePaths()
    {
        QFETCH(ToolPaths, readWith);
        QFETCH(bool, dropOneTool);
        QFETCH(bool, readsBack);
        QTemporaryDir dir;
        const AppSettingsStore store(dir.filePath("settings.ini"));
        // Nothing stored yet gives no statuses.
        QCOMPARE(store.lastToolStatuses({}), std::nullopt);
        QList<ToolStatus> statuses;
        for (const EngineTool &tool : EngineTool::definitions())
            statuses.append(ToolStatus{tool, "/usr/bin/" + tool.id, std::nullopt});
        // One missing tool and one broken with non-ASCII text check that both fields survive
        // storage.
        statuses[0].resolvedPath.reset();
        statuses[1].problem = "does not start: é";
        if (dropOneTool)
            statuses.removeLast();
        store.setLastToolStatuses(statuses, {{"ffmpeg", "/opt/ff/ffmpeg"}});
        const std::optional<QList<ToolStatus>> kept = store.lastToolStatuses(readWith);
        QCOMPARE(kept.has_value(), readsBack);
        if (readsBack)
            QCOMPARE(*kept, statuses);
        // The preferences are another matter.
        store.reset();
        // Reset leaves the last scan exactly as readable as before.
        QCOMPARE(store.lastToolStatuses(readWith).has_value(), readsBack);
    }

    // The settings actions: what each changes, saves and rescans.
    void settingsActions_data()
    {
        // Each row names an action, the settings expected afterwards in memory and on disk, and
        // whether a rescan follows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<AppSettings>("expected");
        QTest::addColumn<bool>("rescans");

        AppSettings folder;
        folder.outputLocationPreference = OutputLocationPreference::customFolder;
        folder.defaultOutputDirectoryPath = "/srv/chosen folder";
        folder.enginePathOverrides = {{"ffmpeg", "/opt/ffmpeg"}};
        // Choosing a folder also switches the preference to the custom folder and keeps the
        // existing override.
        QTest::newRow("choose default folder") << "chooseDefault" << folder << true;

        AppSettings start;
        start.enginePathOverrides = {{"ffmpeg", "/opt/ffmpeg"}};
        // Clearing a folder that is already clear still saves and rescans.
        QTest::newRow("clear default folder when already clear") << "clearDefault" << start << true;

        AppSettings custom = start;
        custom.outputLocationPreference = OutputLocationPreference::customFolder;
        QTest::newRow("preference") << "preference" << custom << true;

        AppSettings engine = start;
        engine.enginePathOverrides.insert("pandoc", " /opt/my pandoc ");
        // A path picked in a panel is kept untrimmed.
        QTest::newRow("choose engine path (untrimmed)") << "chooseEngine" << engine << true;

        AppSettings cleared;
        // Clearing ffmpeg removes the only override, leaving the defaults.
        QTest::newRow("clear engine path") << "clearEngine" << cleared << true;

        AppSettings typed = start;
        typed.enginePathOverrides.insert("pandoc", "/opt/pandoc");
        // Typed paths are trimmed and saved without a rescan; a blank one removes the override.
        QTest::newRow("typed path trimmed, no scan") << "typePath" << typed << false;
        QTest::newRow("typed blank removes, no scan") << "typeBlank" << cleared << false;
        // No panel answers are queued, so the fake desktop returns an empty list, as if cancelled.
        QTest::newRow("cancelled panel changes nothing") << "cancelPanel" << start << false;
    }
    void settingsActions()
    {
        QFETCH(QString, action);
        QFETCH(AppSettings, expected);
        QFETCH(bool, rescans);

        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(dir.path(), desktop);
        AppSettings start;
        start.enginePathOverrides = {{"ffmpeg", "/opt/ffmpeg"}};
        deps.settingsStore.save(start);
        // Atomic because checkTools runs on the model's scanning thread while the test reads the
        // count.
        std::atomic<int> scans = 0;
        deps.checkTools = [&scans](const ToolPaths &, std::stop_token) {
            ++scans;
            return toolStatuses();
        };
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        QCOMPARE(scans.load(), 1);
        QSignalSpy settingsSpy(&model, &ConverterViewModel::settingsChanged);

        const EngineTool ffmpeg = EngineTool::lookup("ffmpeg");
        const EngineTool pandoc = EngineTool::lookup("pandoc");
        if (action == "chooseDefault") {
            desktop.panelAnswers << QList<QUrl>{QUrl::fromLocalFile("/srv/chosen folder")};
            model.chooseDefaultOutputDirectory();
            QCOMPARE(desktop.panels.first().canChooseFiles, false);
            QCOMPARE(desktop.panels.first().canChooseDirectories, true);
            // Choosing a folder is expected to signal settingsChanged twice.
            QCOMPARE(settingsSpy.count(), 2);
        } else if (action == "clearDefault") {
            model.clearDefaultOutputDirectory();
            QCOMPARE(settingsSpy.count(), 2);
        } else if (action == "preference") {
            model.setOutputLocationPreference(OutputLocationPreference::customFolder);
        } else if (action == "chooseEngine") {
            desktop.panelAnswers << QList<QUrl>{QUrl::fromLocalFile(" /opt/my pandoc ")};
            model.chooseEnginePath(pandoc);
            QCOMPARE(desktop.panels.first().canChooseDirectories, false);
        } else if (action == "clearEngine") {
            model.clearEnginePath(ffmpeg);
        } else if (action == "typePath") {
            model.setEnginePathOverride("pandoc", "   /opt/pandoc\n");
        } else if (action == "typeBlank") {
            model.setEnginePathOverride("ffmpeg", " \t ");
        } else if (action == "cancelPanel") {
            model.chooseDefaultOutputDirectory();
            model.chooseEnginePath(pandoc);
            QCOMPARE(desktop.panels.size(), 2);
            // Two cancelled panels must leave the settings untouched and unsignalled.
            QCOMPARE(settingsSpy.count(), 0);
        }
        QCOMPARE(model.settings(), expected);
        QCOMPARE(deps.settingsStore.load(), expected);
        if (rescans)
            QTRY_COMPARE(scans.load(), 2);
        // The short wait gives an unexpected extra scan time to start, so the final count would
        // catch it.
        QTest::qWait(50);
        QVERIFY(waitForFirstScan(model));
        QCOMPARE(scans.load(), rescans ? 2 : 1);
    }

    void resetClearsTheOutputFolderLogsAndRescans()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(dir.path(), desktop);
        AppSettings saved;
        saved.outputLocationPreference = OutputLocationPreference::customFolder;
        saved.defaultOutputDirectoryPath = "/srv/out";
        deps.settingsStore.save(saved);
        deps.settingsStore.setWelcomeShown(true);
        std::atomic<int> scans = 0;
        deps.checkTools = [&scans](const ToolPaths &, std::stop_token) {
            ++scans;
            return toolStatuses();
        };
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        QCOMPARE(model.settings(), saved);
        model.setOutputDirectory(QUrl::fromLocalFile("/srv/this launch"));
        model.resetSettings();
        QCOMPARE(model.settings(), AppSettings());
        // Reset also forgets the output directory chosen for this launch.
        QCOMPARE(model.outputDirectory(), std::nullopt);
        QCOMPARE(model.logLines().last(), QString("Settings reset."));
        // Right after reset the count is still 1: the log line is written first and the rescan
        // comes later.
        QCOMPARE(scans.load(), 1);  // the scan follows the log line
        QTRY_COMPARE(scans.load(), 2);
        QVERIFY(deps.settingsStore.welcomeShown());
        QCOMPARE(deps.settingsStore.load(), AppSettings());
    }

    // A settings file that cannot be written: the change holds for the
    // session and the user is told it will not last.
    void aFailedSaveIsReported()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(dir.path(), desktop);
        // A plain file where the settings folder should be makes the directory impossible to
        // create, so saving fails.
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        deps.settingsStore = AppSettingsStore(dir.filePath("not-a-folder/Velmora.conf"));
        AppSettings attempted;
        QVERIFY(!deps.settingsStore.save(attempted));

        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        // The change still holds in memory, and the error message reports that it could not be
        // saved.
        model.setEnginePathOverride("pandoc", "/opt/pandoc");
        QCOMPARE(model.settings().enginePathOverrides.value("pandoc"), QString("/opt/pandoc"));
        QVERIFY(model.errorMessage().has_value());
        QVERIFY(model.errorMessage()->contains("could not be saved"));
    }

    // setSettings replaces the settings in memory only: nothing is saved and no scan starts, even
    // for an override path that does not exist.
    void assigningSettingsDirectlyNeitherSavesNorScans()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = testDependencies(dir.path(), desktop);
        std::atomic<int> scans = 0;
        deps.checkTools = [&scans](const ToolPaths &, std::stop_token) {
            ++scans;
            return toolStatuses();
        };
        ConverterViewModel model(deps);
        QVERIFY(waitForFirstScan(model));
        AppSettings simulated;
        simulated.enginePathOverrides = {{"ffmpeg", "/nonexistent/ffmpeg"}};
        model.setSettings(simulated);
        // Waits long enough for a scan that should not come to show up in the count.
        QTest::qWait(50);
        QCOMPARE(scans.load(), 1);
        QCOMPARE(deps.settingsStore.load(), AppSettings());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
