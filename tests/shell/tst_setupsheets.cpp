// The welcome, engine prompt and install progress sheets over a real model
// whose engine scan and installs are scripted.
#include "shell/EnginePromptSheet.h"
#include "shell/InstallingSheet.h"
#include "shell/WelcomeEngineRow.h"
#include "shell/WelcomeSheet.h"
#include "support/ModelFixture.h"
#include "core/Errors.h"
#include "views/kit/SymbolView.h"
#include "views/kit/ThinProgressBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Works on a copy and clears the repair command of every status whose tool has this id, so that
// broken engine is left with no way to be repaired; an id that matches nothing returns the list
// unchanged.
QList<ToolStatus> withoutRepairCommand(QList<ToolStatus> statuses, const QString &id)
{
    for (ToolStatus &status : statuses)
        if (status.tool.id == id)
            status.tool.repairCommand.reset();
    return statuses;
}

// Each call makes a new id. The fixed reason is the tail that the expected descriptions quote, and
// ready and total default to none ready of 2.
EnginePrompt prompt(const QStringList &toolIDs, qint64 ready = 0, qint64 total = 2)
{
    return EnginePrompt{QUuid::createUuid(), toolIDs, QStringLiteral("to convert these 2 files to GIF"), ready, total};
}

// The label must exist under this name: the result of findChild is used directly.
QString text(QWidget *parent, const char *name)
{
    return parent->findChild<QLabel *>(QLatin1String(name))->text();
}

// isHidden only reflects an explicit hide, so this also works on sheets that were never shown; a
// widget that is not found counts as not shown.
bool shown(QWidget *parent, const char *name)
{
    auto *widget = parent->findChild<QWidget *>(QLatin1String(name));
    return widget && !widget->isHidden();
}

} // namespace

// Each test builds its own fixture and model over a settings file of its own, so no tick or flag
// carries over from one test to the next.
class TestSetupSheets : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Counts the test runs so each gets a new settings file name.
    int m_run = 0;
    QString m_settingsFile;

private slots:
    void initTestCase()
    {
        // Test mode points the standard locations at test folders; the fixed US English locale
        // makes numbers such as the built-in count format predictably.
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs before every test function and every data row, giving settings-1.ini, settings-2.ini
    // and so on inside the temporary folder.
    void init() { m_settingsFile = m_folder.filePath(QStringLiteral("settings-%1.ini").arg(++m_run)); }

    // --- welcome ------------------------------------------------------------------------

    void welcomeShowsTheEngineSet_data()
    {
        QTest::addColumn<QList<ToolStatus>>("statuses");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("tags");  // ffmpeg, soffice
        const QList<ToolStatus> ready = ModelFixture::readyStatuses();
        // With every engine ready nothing is preselected and neither row carries a tag.
        QTest::newRow("ready") << ready << QStringList{} << QStringList{"", ""};
        // ffmpeg and soffice come preselected while msgconvert does not, and only soffice is
        // tagged as a large download.
        QTest::newRow("missing") << ModelFixture::withMissing(ready, {"ffmpeg", "soffice", "msgconvert"})
                                 << QStringList{"ffmpeg", "soffice"} << QStringList{"", "large download"};
        // Both engines are broken, but ffmpeg now lacks a repair command, so only soffice is
        // preselected, and both are still tagged as needing repair.
        QTest::newRow("broken, one without a repair command")
            << withoutRepairCommand(ModelFixture::withBroken(ModelFixture::withBroken(ready, "ffmpeg", "crash"),
                                                             "soffice", "crash"),
                                    "ffmpeg")
            << QStringList{"soffice"} << QStringList{"needs repair", "needs repair"};
    }

    void welcomeShowsTheEngineSet()
    {
        QFETCH(QList<ToolStatus>, statuses);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, tags);
        ModelFixture fixture(m_settingsFile);
        // The scripted statuses must be in place before the scan that scannedModel waits for.
        fixture.world->statuses = statuses;
        auto model = fixture.scannedModel();
        WelcomeSheet sheet(model.get());
        QCOMPARE(sheet.width(), 640);

        // The selection is copied into a list and sorted so it compares equal however the set
        // orders it.
        QStringList selected(sheet.selected().begin(), sheet.selected().end());
        selected.sort();
        QCOMPARE(selected, ticked);
        // The sheet has six engine rows in every case, whatever state the engines are in.
        QCOMPARE(sheet.findChildren<WelcomeEngineRow *>().size(), 6);
        QCOMPARE(text(sheet.findChild<QWidget *>("welcomeRow-ffmpeg"), "tagLabel"), tags[0]);
        QCOMPARE(text(sheet.findChild<QWidget *>("welcomeRow-soffice"), "tagLabel"), tags[1]);

        const qint64 readyNow = model->catalogSummary().ready;
        // With nothing ticked the total stays at what is ready now; otherwise it adds what the
        // ticked engines would unlock.
        const qint64 withSelected = ticked.isEmpty() ? readyNow
                                                     : readyNow + model->conversionsUnlocked(sheet.selected());
        QCOMPARE(text(&sheet, "totalLabel"),
                 WelcomeSheet::totalLine(readyNow, model->catalog().conversions.size(), withSelected));
        auto *install = sheet.findChild<QPushButton *>(QStringLiteral("installSelectedButton"));
        QCOMPARE(install->isEnabled(), !ticked.isEmpty());
        // The button counts the ticked engines, as in "Install 2 Selected", and reads just
        // "Install Selected" when none is ticked.
        QCOMPARE(install->text(), ticked.isEmpty() ? QStringLiteral("Install Selected")
                                                   : QStringLiteral("Install %1 Selected").arg(ticked.size()));
        qint64 builtIn = 0;
        for (const Conversion &c : model->catalog().conversions)
            builtIn += model->worksWithMacOSAlone(c);
        QCOMPARE(text(&sheet, "builtInLabel"), QLocale().toString(builtIn) + QStringLiteral(" conversions work right now"));

        // A ready engine shows "Installed", a missing one what it adds.
        auto *pandoc = sheet.findChild<QWidget *>("welcomeRow-pandoc");
        // pandoc is ready in every row, so its row says "Installed" and offers no checkbox.
        QCOMPARE(text(pandoc, "countLabel"), QStringLiteral("Installed"));
        QVERIFY(pandoc->findChild<QCheckBox *>()->isHidden());
    }

    void welcomeTicksUpdateTheButtonAndTotal()
    {
        ModelFixture fixture(m_settingsFile);
        // With ffmpeg and msgconvert missing, only ffmpeg starts ticked, hence "Install 1
        // Selected" below.
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg", "msgconvert"});
        auto model = fixture.scannedModel();
        WelcomeSheet sheet(model.get());
        // The sheet must be shown and exposed for the mouse clicks to reach the checkboxes.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *install = sheet.findChild<QPushButton *>(QStringLiteral("installSelectedButton"));
        QCOMPARE(install->text(), QStringLiteral("Install 1 Selected"));
        auto *msgconvert = sheet.findChild<QWidget *>("welcomeRow-msgconvert")->findChild<QCheckBox *>();
        QVERIFY(!msgconvert->isChecked());
        QTest::mouseClick(msgconvert, Qt::LeftButton);
        QCOMPARE(install->text(), QStringLiteral("Install 2 Selected"));
        const qint64 readyNow = model->catalogSummary().ready;
        QCOMPARE(text(&sheet, "totalLabel"),
                 WelcomeSheet::totalLine(readyNow, model->catalog().conversions.size(),
                                         readyNow + model->conversionsUnlocked({"ffmpeg", "msgconvert"})));
        // Unticking both engines leaves nothing selected: the button goes off and the total drops
        // back to the ready count.
        QTest::mouseClick(msgconvert, Qt::LeftButton);
        QTest::mouseClick(sheet.findChild<QWidget *>("welcomeRow-ffmpeg")->findChild<QCheckBox *>(), Qt::LeftButton);
        QCOMPARE(install->text(), QStringLiteral("Install Selected"));
        QVERIFY(!install->isEnabled());
        QCOMPARE(text(&sheet, "totalLabel"),
                 WelcomeSheet::totalLine(readyNow, model->catalog().conversions.size(), readyNow));
    }

    void welcomeBeforeTheFirstScanPreselectsOnceWhenItEnds()
    {
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"pandoc"});
        // The model is built directly and not waited for, so the sheet first sees it before any
        // scan has finished: no rows and no install button.
        ConverterViewModel model(fixture.dependencies());
        WelcomeSheet sheet(&model);
        QCOMPARE(sheet.findChildren<WelcomeEngineRow *>().size(), 0);
        QVERIFY(!sheet.findChild<QPushButton *>(QStringLiteral("installSelectedButton"))->isEnabled());
        // The spy is made after the model; the test relies on the scan finishing later, on the
        // event loop, where wait() catches it.
        QSignalSpy scanned(&model, &ConverterViewModel::engineScanFinished);
        QVERIFY(scanned.wait(20000));
        sheet.refreshNow();
        QCOMPARE(sheet.findChildren<WelcomeEngineRow *>().size(), 6);
        // Once the first scan ends, the missing engine is preselected.
        QCOMPARE(sheet.selected(), QSet<QString>{QStringLiteral("pandoc")});

        // A later scan leaves the ticks alone, even for an engine now ready.
        fixture.setStatuses(ModelFixture::withMissing(ModelFixture::readyStatuses(), {"unar"}));
        // Starts a second scan, now with pandoc ready and unar missing.
        model.refreshTools();
        QVERIFY(scanned.wait(20000));
        sheet.refreshNow();
        // The second scan neither unticks pandoc, though it is now ready, nor ticks unar, which is
        // now missing.
        QCOMPARE(sheet.selected(), QSet<QString>{QStringLiteral("pandoc")});
        QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("installSelectedButton"))->text(),
                 QStringLiteral("Install 1 Selected"));
    }

    void welcomeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("installs");
        QTest::addColumn<bool>("closes");
        // Escape closes the sheet without installing; Return installs and leaves the sheet open;
        // Return with nothing ticked does nothing at all.
        QTest::newRow("Escape: Not Now") << int(Qt::Key_Escape) << true << false << true;
        QTest::newRow("Return: Install Selected") << int(Qt::Key_Return) << true << true << false;
        QTest::newRow("Return with nothing ticked") << int(Qt::Key_Return) << false << false << false;
    }

    void welcomeKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, ticked);
        QFETCH(bool, installs);
        QFETCH(bool, closes);
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(),
                                                            ticked ? QStringList{"pandoc"} : QStringList{"msgconvert"});
        auto model = fixture.scannedModel();
        // The welcome sheet is made active first, so the switch to the installing sheet below can
        // be seen.
        model->setActiveSheet(ActiveSheet::welcome());
        WelcomeSheet sheet(model.get());
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key(key));
        QCOMPARE(finished.size(), closes ? 1 : 0);
        // A fresh store over the same file reads back what the sheet saved: the welcome counts as
        // shown once it closes or an install starts.
        QCOMPARE(AppSettingsStore(m_settingsFile).welcomeShown(), closes || installs);
        QCOMPARE(model->isInstallingEngines(), installs);
        if (installs) {
            QCOMPARE(model->activeSheet(), std::optional<ActiveSheet>(ActiveSheet::installing()));
            QSignalSpy ended(model.get(), &ConverterViewModel::installFinished);
            // The install is left to finish before the model and fixture go out of scope.
            QVERIFY(ended.wait(20000));
        }
    }

    // --- engine prompt --------------------------------------------------------------------

    void promptSaysWhatIsNeeded_data()
    {
        QTest::addColumn<QList<ToolStatus>>("statuses");
        QTest::addColumn<QStringList>("toolIDs");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("button");
        const QList<ToolStatus> ready = ModelFixture::readyStatuses();
        QTest::newRow("one missing")
            << ModelFixture::withMissing(ready, {"ffmpeg"}) << QStringList{"ffmpeg"} << "shippingbox.fill"
            << "FFmpeg is needed"
            << "Velmora needs FFmpeg to convert these 2 files to GIF. It is free and installs in a minute or two."
            << "Install and Convert";
        // A broken engine among the needed ones turns the symbol, the headline and the button into
        // repair ones.
        QTest::newRow("two, one broken")
            << ModelFixture::withMissing(ModelFixture::withBroken(ready, "ffmpeg", "crash"), {"magick"})
            << QStringList{"ffmpeg", "magick"} << "wrench.and.screwdriver.fill" << "Engines need a repair"
            << "Velmora needs FFmpeg and ImageMagick to convert these 2 files to GIF. They are free and install in a "
               "minute or two."
            << "Repair and Convert";
        // Three or more engines are counted in the headline, and their names are joined as "A, B
        // and C".
        QTest::newRow("three") << ModelFixture::withMissing(ready, {"ffmpeg", "pandoc", "unar"})
                               << QStringList{"ffmpeg", "pandoc", "unar"} << "shippingbox.fill"
                               << "3 free engines are needed"
                               << "Velmora needs FFmpeg, Pandoc and unar to convert these 2 files to GIF. They are "
                                  "free and install in a minute or two."
                               << "Install and Convert";
        // An id the catalog does not know resolves to no engine: the headline counts 0 and the
        // description says only "an engine".
        QTest::newRow("none resolves") << ready << QStringList{"nosuchtool"} << "shippingbox.fill"
                                       << "0 free engines are needed"
                                       << "Velmora needs an engine to convert these 2 files to GIF. They are free and "
                                          "install in a minute or two."
                                       << "Install and Convert";
    }

    void promptSaysWhatIsNeeded()
    {
        QFETCH(QList<ToolStatus>, statuses);
        QFETCH(QStringList, toolIDs);
        QFETCH(QString, symbol);
        QFETCH(QString, headline);
        QFETCH(QString, description);
        QFETCH(QString, button);
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = statuses;
        auto model = fixture.scannedModel();
        // The prompt uses the defaults of none ready out of 2 files.
        EnginePromptSheet sheet(model.get(), prompt(toolIDs));
        QCOMPARE(sheet.width(), 560);
        QCOMPARE(sheet.findChild<SymbolView *>(QStringLiteral("headerSymbol"))->symbol(), symbol);
        QCOMPARE(text(&sheet, "headlineLabel"), headline);
        QCOMPARE(text(&sheet, "descriptionLabel"), description);
        QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("installButton"))->text(), button);
        // Only the "two, one broken" row meets both conditions, and that row also checks ffmpeg's
        // row title.
        if (toolIDs.first() == QLatin1String("ffmpeg") && button.startsWith(QLatin1String("Repair")))
            QCOMPARE(text(sheet.findChild<QWidget *>("promptRow-ffmpeg"), "titleLabel"), QStringLiteral("FFmpeg: repair"));
    }

    void promptOffersTheReadyFiles_data()
    {
        QTest::addColumn<int>("ready");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("offered");
        // The offer appears only when some but not all files are ready, as with 1 of 3.
        QTest::newRow("none ready") << 0 << 3 << false;
        QTest::newRow("some ready") << 1 << 3 << true;
        QTest::newRow("all ready") << 3 << 3 << false;
    }

    void promptOffersTheReadyFiles()
    {
        QFETCH(int, ready);
        QFETCH(int, total);
        QFETCH(bool, offered);
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        auto model = fixture.scannedModel();
        EnginePromptSheet sheet(model.get(), prompt({"ffmpeg"}, ready, total));
        QCOMPARE(shown(&sheet, "readyFilesLabel"), offered);
        QCOMPARE(shown(&sheet, "convertNowButton"), offered);
        if (offered) {
            // Both texts come from the prompt's ready and total counts, here 1 and 3.
            QCOMPARE(text(&sheet, "readyFilesLabel"), QStringLiteral("1 of the 3 files can be converted now without it."));
            QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("convertNowButton"))->text(),
                     QStringLiteral("Convert 1 Now"));
        }
    }

    void promptInstallNote_data()
    {
        QTest::addColumn<bool>("homebrew");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("note");
        // Without Homebrew the note explains that Homebrew is installed first; with Homebrew, the
        // note for each missing set is the one its row expects.
        QTest::newRow("no Homebrew") << false << QStringList{"ffmpeg"}
                                     << "Homebrew, the free package manager the engines come from, is installed first "
                                        "in a Terminal window. It may ask for your password.";
        QTest::newRow("a cask") << true << QStringList{"ffmpeg", "soffice"}
                                << "Installs with Homebrew in a Terminal window, which may ask for your password.";
        QTest::newRow("cpanm") << true << QStringList{"msgconvert"}
                               << "Installs with Homebrew in a Terminal window, which may ask for your password.";
        QTest::newRow("background") << true << QStringList{"ffmpeg"}
                                    << "Installs with Homebrew in the background. You can keep using Velmora meanwhile.";
    }

    void promptInstallNote()
    {
        QFETCH(bool, homebrew);
        QFETCH(QStringList, missing);
        QFETCH(QString, note);
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), missing);
        if (!homebrew)
            fixture.world->homebrew.reset();
        auto model = fixture.scannedModel();
        EnginePromptSheet sheet(model.get(), prompt(missing));
        QCOMPARE(text(&sheet, "installNoteLabel"), note);
    }

    void promptButtonsAndKeys()
    {
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        QSemaphore release;
        // The install hook blocks until the test releases it, so the install stays running while
        // the buttons are checked.
        fixture.world->onInstall = [&release](const auto &) { release.acquire(); };
        auto model = fixture.scannedModel();
        // One of the 2 files is ready, so the sheet offers to convert it now.
        const EnginePrompt asked = prompt({"ffmpeg"}, 1, 2);
        model->setActiveSheet(ActiveSheet::enginePrompt(asked));

        // Escape cancels without touching the model.
        {
            EnginePromptSheet sheet(model.get(), asked);
            sheet.open();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QSignalSpy finished(&sheet, &QDialog::finished);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QCOMPARE(finished.size(), 1);
            QVERIFY(!model->isInstallingEngines());
        }
        // Return installs.
        EnginePromptSheet sheet(model.get(), asked);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Return);
        // The install may only start after the key press is handled, hence QTRY.
        QTRY_VERIFY(model->isInstallingEngines());
        QCOMPARE(model->activeSheet(), std::optional<ActiveSheet>(ActiveSheet::installing()));
        // The sheet is refreshed so it reflects the running install before its buttons are read.
        sheet.refreshNow();
        // While it runs only the install button is off.
        QVERIFY(!sheet.findChild<QPushButton *>(QStringLiteral("installButton"))->isEnabled());
        QVERIFY(sheet.findChild<QPushButton *>(QStringLiteral("cancelButton"))->isEnabled());
        QVERIFY(sheet.findChild<QPushButton *>(QStringLiteral("convertNowButton"))->isEnabled());
        QSignalSpy ended(model.get(), &ConverterViewModel::installFinished);
        // Unblocks the install hook; the wait below lets the install end before the test does.
        release.release();
        QVERIFY(ended.wait(20000));
    }

    // --- install progress ---------------------------------------------------------------------

    void installingFollowsTheOutcome_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("openEngineSetup");
        QTest::newRow("success") << 0 << "checkmark.circle.fill" << "Engines installed" << "Engines installed." << false;
        QTest::newRow("failure") << 3 << "exclamationmark.triangle.fill" << "The install did not finish"
                                 << "FFmpeg failed." << true;
    }

    void installingFollowsTheOutcome()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(bool, openEngineSetup);
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        // The scripted installer exits with this code: 0 for success, 3 for failure.
        fixture.world->installExitCode = exitCode;
        QSemaphore release;
        // A successful install leaves FFmpeg working for the rescan after it.
        const std::shared_ptr<ModelFixture::World> world = fixture.world;
        fixture.world->onInstall = [&release, world, exitCode](const auto &) {
            release.acquire();
            if (exitCode == 0) {
                QMutexLocker lock(&world->lock);
                world->statuses = ModelFixture::readyStatuses();
            }
        };
        auto model = fixture.scannedModel();
        // The install is started before the sheet exists, so the sheet is built in the middle of
        // it.
        model->installEngines(model->actionableToolStatuses());
        InstallingSheet sheet(model.get());
        QCOMPARE(sheet.width(), 600);

        // Running.
        QCOMPARE(text(&sheet, "titleLabel"), QStringLiteral("Installing engines"));
        QCOMPARE(sheet.findChild<SymbolView *>(QStringLiteral("headerSymbol"))->symbol(), QStringLiteral("arrow.down.circle"));
        QVERIFY(shown(&sheet, "progressBar"));
        // At the start the bar holds a value of 0.0 rather than no value at all.
        QCOMPARE(sheet.findChild<ThinProgressBar *>(QStringLiteral("progressBar"))->value(), std::optional<double>(0.0));
        QVERIFY(!shown(&sheet, "terminalNote"));  // a background install
        QVERIFY(!shown(&sheet, "openEngineSetupButton"));
        // While running the button reads "Hide", and after the install ends it reads "Done".
        QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("closeButton"))->text(), QStringLiteral("Hide"));

        QSignalSpy ended(model.get(), &ConverterViewModel::installFinished);
        release.release();
        QVERIFY(ended.wait(20000));
        sheet.refreshNow();
        QCOMPARE(text(&sheet, "titleLabel"), title);
        QCOMPARE(text(&sheet, "statusLabel"), status);
        QCOMPARE(sheet.findChild<SymbolView *>(QStringLiteral("headerSymbol"))->symbol(), symbol);
        QVERIFY(!shown(&sheet, "progressBar"));
        QCOMPARE(shown(&sheet, "openEngineSetupButton"), openEngineSetup);
        QCOMPARE(sheet.findChild<QPushButton *>(QStringLiteral("closeButton"))->text(), QStringLiteral("Done"));
        // The log keeps the install's output after it ends.
        QVERIFY(sheet.findChild<QPlainTextEdit *>(QStringLiteral("installLog"))->toPlainText().contains("Pouring bottle"));

        // Return is Done, even beside "Open Engine Setup".
        model->setActiveSheet(ActiveSheet::installing());
        // The sheet is reopened over an active installing sheet to test Return at the end.
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        // Closing with Done leaves the active sheet as it was.
        QCOMPARE(model->activeSheet(), std::optional<ActiveSheet>(ActiveSheet::installing()));
    }

    void installingShowsTheTerminalNote()
    {
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        // The alert answer 0 makes the model go on with the Terminal install.
        fixture.world->homebrew.reset();  // so the install goes through Terminal
        fixture.world->alertAnswer = 0;   // "Continue"
        auto model = fixture.scannedModel();
        model->installEngines(model->actionableToolStatuses());
        // Exactly one Terminal launch is expected once the install goes ahead.
        QTRY_COMPARE(fixture.world->terminalLaunches.size(), 1);
        InstallingSheet sheet(model.get());
        QVERIFY(model->installUsesTerminal());
        QVERIFY(shown(&sheet, "terminalNote"));
    }

    // An installer that never opened: the sheet says so and why, not only
    // the activity log.
    void installingShowsWhyTheInstallerDidNotOpen()
    {
        const QString reason =
            QStringLiteral("No terminal application was found. Install one (for example xterm) and try again.");
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        fixture.world->homebrew.reset();  // so the install goes through Terminal
        fixture.world->alertAnswer = 0;   // "Continue"
        ModelDependencies deps = fixture.dependencies();
        // Replaces the terminal launcher with one that always throws, so the installer never
        // opens.
        deps.launchTerminal = [reason](const QStringList &, const QString &) -> TerminalLaunch {
            throw PlatformError(reason);
        };
        ConverterViewModel model(std::move(deps));
        QSignalSpy scanned(&model, &ConverterViewModel::engineScanFinished);
        // The scan may already have ended by now; otherwise the test waits for it.
        QVERIFY(model.hasScannedEngines() || scanned.wait(20000));
        InstallingSheet sheet(&model);
        // The sheet is shown so the visibility of its scroll bar is meaningful.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The spy is in place before the install starts, so an install that fails at once is still
        // caught.
        QSignalSpy ended(&model, &ConverterViewModel::installFinished);
        model.installEngines(model.actionableToolStatuses());
        QVERIFY(ended.wait(20000));
        sheet.refreshNow();
        QCOMPARE(text(&sheet, "titleLabel"), QStringLiteral("The install did not finish"));
        QCOMPARE(text(&sheet, "statusLabel"), QStringLiteral("Installer failed to open."));
        auto *log = sheet.findChild<QPlainTextEdit *>(QStringLiteral("installLog"));
        // The log holds only this one line, the reason with its prefix.
        QCOMPARE(log->toPlainText(), QStringLiteral("Installer error: ") + reason);
        // The whole line is there to be read, not scrolled to.
        QVERIFY(!log->horizontalScrollBar()->isVisible());
        // No terminal ever opened, so no terminal note is shown.
        QVERIFY(!shown(&sheet, "terminalNote"));
    }

    void installingLogShowsTheNewestAndFollowsEveryLine()
    {
        ModelFixture fixture(m_settingsFile);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        // "more" lets the hook print one more line; "printed" tells the test that a batch or a
        // line has been printed.
        QSemaphore more;
        QSemaphore printed;
        // 450 lines (the model keeps 400), then one more line at a time.
        fixture.world->onInstall = [&](const std::function<void(const QString &)> &print) {
            for (int i = 1; i <= 450; ++i)
                print(QStringLiteral("line %1").arg(i));
            printed.release();
            // The hook stops, ending the install, once no "more" arrives within 20 seconds; the
            // final wait of 30 seconds leaves room for that.
            for (int n = 1; more.tryAcquire(1, 20000); ++n) {
                print(QStringLiteral("one more %1").arg(n));
                printed.release();
            }
        };
        auto model = fixture.scannedModel();
        model->installEngines(model->actionableToolStatuses());
        InstallingSheet sheet(model.get());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(printed.tryAcquire(1, 20000));
        QTRY_COMPARE(model->installLog().size(), 400);
        QTRY_COMPARE(model->installLog().last(), QStringLiteral("line 450"));
        sheet.refreshNow();
        auto *log = sheet.findChild<QPlainTextEdit *>(QStringLiteral("installLog"));
        const QStringList lines = log->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), InstallingSheet::shownLines);
        QCOMPARE(lines.first(), QStringLiteral("line 251"));
        QCOMPARE(lines.last(), QStringLiteral("line 450"));
        QScrollBar *bar = log->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The box starts scrolled to the newest line.
        QCOMPARE(bar->value(), bar->maximum());

        // At the cap the count no longer grows; the box follows all the same.
        for (int n = 1; n <= 2; ++n) {
            // Scrolling to the top before each new line checks that the box follows again.
            bar->setValue(0);
            more.release();
            QVERIFY(printed.tryAcquire(1, 20000));
            QTRY_COMPARE(model->installLog().last(), QStringLiteral("one more %1").arg(n));
            // The log stays at its cap of 400: the oldest line goes out as each new one comes in.
            QCOMPARE(model->installLog().size(), 400);
            sheet.refreshNow();
            QCOMPARE(log->toPlainText().split(u'\n').last(), QStringLiteral("one more %1").arg(n));
            QCOMPARE(bar->value(), bar->maximum());
        }
        QSignalSpy ended(model.get(), &ConverterViewModel::installFinished);
        // The wait lasts up to the 20 seconds the hook waits for more lines before the install
        // ends.
        QVERIFY(ended.wait(30000));
    }
};

// QTEST_MAIN is used here, unlike the other two tests, because these tests build and show widgets.
QTEST_MAIN(TestSetupSheets)
#include "tst_setupsheets.moc"
