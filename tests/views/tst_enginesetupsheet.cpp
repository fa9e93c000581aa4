// The engine setup sheet over a real model whose engine scan is scripted.
#include "support/ModelFixture.h"
#include "views/shared/PrimaryButton.h"
#include "views/sheets/EngineSetupSheet.h"
#include "views/services/DesktopInteraction.h"
#include "views/sheets/PermissionNote.h"

#include <QDesktopServices>
#include <QDir>

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Works on its own copy of the statuses, so the caller's list is left as it was. Every entry whose
// tool id matches loses its install command, and an id that matches nothing returns the list
// unchanged. The result is a missing tool that nothing can install.
QList<ToolStatus> withoutInstallCommand(QList<ToolStatus> statuses, const QString &id)
{
    for (ToolStatus &status : statuses)
        if (status.tool.id == id)
            status.tool.installCommand.reset();
    return statuses;
}

// Looks up the install command registered for the tool id, or returns an empty string when the
// tool has none. The tests compare what reached the clipboard and what was run against this value.
QString commandOf(const QString &id)
{
    return EngineTool::lookup(id).installCommand.value_or(QString());
}

} // namespace

// Stands in for the user's programs: records what the desktop was asked to open.
class OpenedRecorder : public QObject {
    Q_OBJECT
public:
    // The URLs the desktop was asked to open, in the order they were asked.
    // privacyButtonsLaunchNothing expects no entries after the two clicks and exactly two after
    // its direct calls.
    QList<QUrl> opened;
public slots:
    // Registered by its name "open" through QDesktopServices::setUrlHandler, so it must stay a
    // slot taking a const QUrl reference.
    void open(const QUrl &url) { opened.append(url); }
};

// Each test builds its own ModelFixture, scripts the world's scan results before the model scans,
// then builds the sheet over the scanned model and reads its widgets by object name.
class TestEngineSetupSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Every fixture writes its settings inside the temporary folder, which is removed with the
    // test object, so no test touches the user's settings.
    QString settingsFile() const { return m_folder.filePath(QStringLiteral("settings.ini")); }

    // Engine rows are named "engineRow-" plus the tool id. The result is null when the sheet has
    // no row for that id, as for sips.
    static QWidget *row(EngineSetupSheet &sheet, const QString &id)
    {
        return sheet.findChild<QWidget *>(QStringLiteral("engineRow-") + id);
    }
    // Uses isHidden rather than isVisible because most tests never show the sheet, and isVisible
    // is false for every child of an unshown window. A missing child counts as not shown.
    static bool shows(QWidget *parent, const char *name)
    {
        auto *widget = parent->findChild<QWidget *>(QLatin1String(name));
        return widget && !widget->isHidden();
    }

private slots:
    // Test mode points QStandardPaths at test locations instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives the scan's statuses, whether Homebrew is found, and the expected bulk button
    // title and state. It then gives each engine's tag and install button title, in the fixed
    // order ffmpeg, soffice, msgconvert.
    void showsTheEngineSet_data()
    {
        QTest::addColumn<QList<ToolStatus>>("statuses");
        QTest::addColumn<bool>("homebrew");
        QTest::addColumn<QString>("bulkTitle");
        QTest::addColumn<bool>("bulkEnabled");
        QTest::addColumn<QStringList>("tags");        // ffmpeg, soffice, msgconvert
        QTest::addColumn<QStringList>("installs");    // their install button titles, "-" for none

        const QList<ToolStatus> ready = ModelFixture::readyStatuses();
        // All installed: nothing to do, so the bulk button keeps its default title but is off.
        QTest::newRow("ready") << ready << true << "Install All Missing" << false
                               << QStringList{"Installed", "Installed", "Installed"} << QStringList{"-", "-", "-"};
        QTest::newRow("missing, no Homebrew")
            << ModelFixture::withMissing(ready, {"ffmpeg", "soffice", "msgconvert"}) << false << "Install All Missing"
            << true << QStringList{"Not installed", "Not installed", "Not installed"}
            << QStringList{"Install", "Install", "Install"};
        // With only a repair to do and nothing missing, the bulk button is titled "Repair" rather
        // than "Install All Missing".
        QTest::newRow("one broken, nothing else")
            << ModelFixture::withBroken(ready, "ffmpeg", "libavdevice.so.59 missing") << true << "Repair" << true
            << QStringList{"Needs repair", "Installed", "Installed"} << QStringList{"Repair", "-", "-"};
        QTest::newRow("broken and missing")
            << ModelFixture::withMissing(ModelFixture::withBroken(ready, "ffmpeg", "crash"), {"soffice"}) << true
            << "Install and Repair All" << true << QStringList{"Needs repair", "Not installed", "Installed"}
            << QStringList{"Repair", "Install", "-"};
        // The tool is missing, but with no install command it gets no install or copy button. With
        // nothing installable the bulk button stays off.
        QTest::newRow("missing without an install command")
            << withoutInstallCommand(ModelFixture::withMissing(ready, {"msgconvert"}), "msgconvert") << true
            << "Install All Missing" << false << QStringList{"Installed", "Installed", "Not installed"}
            << QStringList{"-", "-", "-"};
    }

    void showsTheEngineSet()
    {
        QFETCH(QList<ToolStatus>, statuses);
        QFETCH(bool, homebrew);
        QFETCH(QString, bulkTitle);
        QFETCH(bool, bulkEnabled);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, installs);

        ModelFixture fixture(settingsFile());
        fixture.world->statuses = statuses;
        // Homebrew's presence is an optional path, and nullopt means it was not found.
        fixture.world->homebrew = homebrew ? std::optional<QString>(QStringLiteral("/usr/local/bin/brew")) : std::nullopt;
        // The world must be scripted before this call, since the scan reads statuses and Homebrew
        // from it.
        auto model = fixture.scannedModel();
        EngineSetupSheet sheet(model.get());
        QCOMPARE(sheet.size(), QSize(760, 680));

        auto *bulk = sheet.findChild<PrimaryButton *>(QStringLiteral("bulkInstallButton"));
        QCOMPARE(bulk->text(), bulkTitle);
        QCOMPARE(bulk->isEnabled(), bulkEnabled);
        // Copy Commands is enabled exactly when the bulk button is: both need at least one
        // installable or repairable engine.
        QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("copyCommandsButton"))->isEnabled(), bulkEnabled);
        // The Homebrew ready note and the Install Homebrew button are shown one at a time, never
        // both.
        QCOMPARE(shows(&sheet, "homebrewReady"), homebrew);
        QCOMPARE(shows(&sheet, "installHomebrewButton"), !homebrew);

        // Same order as the tags and installs columns.
        const QStringList ids{"ffmpeg", "soffice", "msgconvert"};
        for (int i = 0; i < ids.size(); ++i) {
            QWidget *engine = row(sheet, ids[i]);
            QVERIFY2(engine, qPrintable(ids[i]));
            QCOMPARE(engine->findChild<QLabel *>(QStringLiteral("stateTag"))->text(), tags[i]);
            auto *install = engine->findChild<QPushButton *>(QStringLiteral("installButton"));
            // A hidden install button is compared as "-", the data's mark for none.
            QCOMPARE(install->isHidden() ? QStringLiteral("-") : install->text(), installs[i]);
            // Each row shows a copy button exactly where it shows an install button.
            QCOMPARE(shows(engine, "copyButton"), installs[i] != QLatin1String("-"));
            QVERIFY(shows(engine, "websiteButton"));
            // The problem line appears only on rows that need repair.
            QCOMPARE(shows(engine, "problemLabel"), tags[i] == QLatin1String("Needs repair"));
        }
        // The system's own tools are in the grid, not in the engine list.
        QVERIFY(!row(sheet, "sips"));
        QVERIFY(sheet.findChild<QWidget *>(QStringLiteral("builtInCell-sips")));
    }

    // Engines that would run without their sandbox are a condition the
    // sheet shows, with the reason; confined, nothing is said.
    void showsWhetherEnginesRunConfined_data()
    {
        QTest::addColumn<QString>("problem"); // empty: confined
        // Leaving sandboxProblem unset, rather than setting it to an empty string, is what makes
        // this row confined.
        QTest::newRow("confined") << QString();
        QTest::newRow("bubblewrap missing") << "bubblewrap (bwrap) is not installed";
    }
    void showsWhetherEnginesRunConfined()
    {
        QFETCH(QString, problem);
        ModelFixture fixture(settingsFile());
        if (!problem.isEmpty())
            fixture.world->sandboxProblem = problem;
        auto model = fixture.scannedModel();
        EngineSetupSheet sheet(model.get());
        // The notice appears only when the world reports a sandbox problem, and its text is a
        // fixed lead followed by that problem.
        QCOMPARE(shows(&sheet, "confinementNotice"), !problem.isEmpty());
        if (!problem.isEmpty())
            QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("confinementNotice"))->text(),
                     QStringLiteral("Conversions run without confinement: ") + problem);
    }

    void brokenEngineSaysWhyAndWhere()
    {
        ModelFixture fixture(settingsFile());
        // pandoc is not one of the three engines in showsTheEngineSet, and its scan reports this
        // start failure.
        fixture.world->statuses = ModelFixture::withBroken(ModelFixture::readyStatuses(), "pandoc", "exit code 127");
        auto model = fixture.scannedModel();
        EngineSetupSheet sheet(model.get());
        QWidget *pandoc = row(sheet, "pandoc");
        // The problem line wraps the scan's reason between "Does not start: " and the hint that
        // Repair reinstalls it.
        QCOMPARE(pandoc->findChild<QLabel *>(QStringLiteral("problemLabel"))->text(),
                 QStringLiteral("Does not start: exit code 127. Repair reinstalls it."));
    }

    // Linux has no privacy panes: the two settings buttons, and the model's
    // fallback to the settings application, leave the desktop alone (it would
    // open a browser on a blank tab).
    void privacyButtonsLaunchNothing()
    {
        OpenedRecorder desktop;
        for (const char *scheme : {"x-apple.systempreferences", "file", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &desktop, "open");
        ModelFixture fixture(settingsFile());
        // Built directly rather than through scannedModel, so the openUrl dependency can be
        // swapped for the real DesktopInteraction path while the rest of the dependencies stay the
        // fixture's.
        ModelDependencies dependencies = fixture.dependencies();
        dependencies.interaction.openUrl = [](const QUrl &url) { return DesktopInteraction::openUrl(url); };
        ConverterViewModel model(std::move(dependencies));
        EngineSetupSheet sheet(&model);
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("automationSettingsButton")), Qt::LeftButton);
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("filesSettingsButton")), Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl>());
        // Addresses with a program behind them still go through.
        QVERIFY(DesktopInteraction::openUrl(QUrl(QStringLiteral("https://velmora.example/"))));
        QVERIFY(DesktopInteraction::openUrl(QUrl::fromLocalFile(QDir::tempPath())));
        QCOMPARE(desktop.opened.size(), 2);
        // Removed again so the recorder, which dies with this test, is not left registered for
        // later tests.
        for (const char *scheme : {"x-apple.systempreferences", "file", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        model.shutdown();
    }

    void buttonsCallTheModel()
    {
        ModelFixture fixture(settingsFile());
        // Two missing engines, so the bulk copy has two commands to join.
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg", "pandoc"});
        auto model = fixture.scannedModel();
        EngineSetupSheet sheet(model.get());

        QTest::mouseClick(row(sheet, "ffmpeg")->findChild<QPushButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
        QCOMPARE(fixture.world->clipboard, commandOf("ffmpeg"));
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("copyCommandsButton")), Qt::LeftButton);
        // Copy Commands joins the commands of the engines that need installing with line feeds, in
        // engine order: ffmpeg before pandoc.
        QCOMPARE(fixture.world->clipboard, commandOf("ffmpeg") + u'\n' + commandOf("pandoc"));
        QTest::mouseClick(row(sheet, "unar")->findChild<QPushButton *>(QStringLiteral("websiteButton")), Qt::LeftButton);
        // The fixture's world records opened URLs instead of opening them, so the last entry is
        // the one each click produced.
        QCOMPARE(fixture.world->openedUrls.last(), QUrl(EngineTool::lookup("unar").websiteURL));
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("automationSettingsButton")), Qt::LeftButton);
        QCOMPARE(fixture.world->openedUrls.last(), QUrl(PermissionNote::automationSettingsAddress()));
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("filesSettingsButton")), Qt::LeftButton);
        QCOMPARE(fixture.world->openedUrls.last(), QUrl(PermissionNote::filesSettingsAddress()));

        // Rescan: disabled while the scan runs, and the new statuses show.
        fixture.setStatuses(ModelFixture::readyStatuses());
        auto *rescan = sheet.findChild<QToolButton *>(QStringLiteral("rescanButton"));
        // The spy is attached before the click, so a scan that finishes quickly is not missed.
        QSignalSpy scanned(model.get(), &ConverterViewModel::engineScanFinished);
        QTest::mouseClick(rescan, Qt::LeftButton);
        // Pushes the model's state into the sheet at once, so the button state can be read while
        // the scan still runs.
        sheet.refreshNow();
        QVERIFY(!rescan->isEnabled());
        // Waits up to 20 seconds for the rescan to end, then refreshes again so the new statuses
        // reach the rows.
        QVERIFY(scanned.wait(20000));
        sheet.refreshNow();
        QVERIFY(rescan->isEnabled());
        QCOMPARE(row(sheet, "ffmpeg")->findChild<QLabel *>(QStringLiteral("stateTag"))->text(), QStringLiteral("Installed"));
    }

    void installRunsAndDisablesWhatWouldStartAnother()
    {
        ModelFixture fixture(settingsFile());
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg", "pandoc"});
        // The semaphore starts with no permits, so the install hook blocks in acquire until the
        // test calls release. This keeps the install running while the sheet is checked.
        QSemaphore release;
        fixture.world->onInstall = [&release](const auto &) { release.acquire(); };
        auto model = fixture.scannedModel();
        // Starting from the engine setup sheet makes the switch to the installing sheet something
        // the test can see.
        model->setActiveSheet(ActiveSheet::engineSetup());
        EngineSetupSheet sheet(model.get());

        QTest::mouseClick(row(sheet, "ffmpeg")->findChild<QPushButton *>(QStringLiteral("installButton")),
                          Qt::LeftButton);
        // The install starts asynchronously, so this polls until the model reports it.
        QTRY_VERIFY(model->isInstallingEngines());
        QCOMPARE(model->activeSheet(), std::optional<ActiveSheet>(ActiveSheet::installing()));
        sheet.refreshNow();
        QCOMPARE(row(sheet, "ffmpeg")->findChild<QPushButton *>(QStringLiteral("installButton"))->text(),
                 QStringLiteral("Working"));
        // While one install runs, nothing that would start another is enabled: other install
        // buttons and the bulk button are off. The copy buttons, which start nothing, stay on.
        QVERIFY(!row(sheet, "pandoc")->findChild<QPushButton *>(QStringLiteral("installButton"))->isEnabled());
        QVERIFY(!sheet.findChild<QPushButton *>(QStringLiteral("bulkInstallButton"))->isEnabled());
        QVERIFY(sheet.findChild<QPushButton *>(QStringLiteral("copyCommandsButton"))->isEnabled());
        QVERIFY(row(sheet, "pandoc")->findChild<QPushButton *>(QStringLiteral("copyButton"))->isEnabled());
        QVERIFY(shows(&sheet, "installProgressCard"));

        // What the scan after the install will report: ffmpeg now installed, pandoc still missing.
        fixture.setStatuses(ModelFixture::withMissing(ModelFixture::readyStatuses(), {"pandoc"}));
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        // Gives the blocked hook its permit, letting the install finish.
        release.release();
        QVERIFY(finished.wait(20000));
        // installFinished's first argument is true, meaning the install succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        // Only one command ran, and it ends with ffmpeg's install command; it may be wrapped in
        // something before it.
        QCOMPARE(fixture.world->installCommands.size(), 1);
        QVERIFY(fixture.world->installCommands.first().endsWith(commandOf("ffmpeg")));
        sheet.refreshNow();
        QVERIFY(shows(&sheet, "installProgressCard"));  // keeps the final message
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("installStatusLabel"))->text(),
                 QStringLiteral("Engines installed."));
        // With the install over, pandoc's own install button is enabled again.
        QVERIFY(row(sheet, "pandoc")->findChild<QPushButton *>(QStringLiteral("installButton"))->isEnabled());
    }

    void returnAndEscapeClose_data()
    {
        QTest::addColumn<int>("key");
        // Keys and dialog results are stored as plain ints and cast back when used.
        QTest::addColumn<int>("result");
        QTest::newRow("Return: Done") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void returnAndEscapeClose()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        ModelFixture fixture(settingsFile());
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        auto model = fixture.scannedModel();
        EngineSetupSheet sheet(model.get());
        sheet.open();
        // Key clicks need the sheet shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Focus on another button does not change what Return does.
        row(sheet, "ffmpeg")->findChild<QPushButton *>(QStringLiteral("copyButton"))->setFocus();
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key(key));
        // One key press closes the sheet once. The result is Accepted for Return and Rejected for
        // Escape.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!sheet.isVisible());
        // An empty clipboard shows Return did not press the focused copy button.
        QVERIFY(fixture.world->clipboard.isEmpty());
    }
};

QTEST_MAIN(TestEngineSetupSheet)
#include "tst_enginesetupsheet.moc"
