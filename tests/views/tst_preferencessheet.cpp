// The settings sheet over a real model: every control saves through the
// model, and typing in an engine path field is never undone under the cursor.
#include "support/ModelFixture.h"
#include "views/kit/ElidedLabel.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SymbolView.h"
#include "views/sheets/PreferencesSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Each test function gets a settings file of its own in one temporary folder, and saved() reads
// that file back. The checks below therefore compare what reached disk through the model, not only
// what the sheet's widgets show.
class TestPreferencesSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Counts the functions and data rows begun so far. init raises it before each one, so the
    // files are named settings-1.ini, settings-2.ini and so on, and no test sees another's
    // settings.
    int m_run = 0;
    // The path that both the current fixture and saved() use; init replaces it before every
    // function and every data row.
    QString m_settingsFile;

    // Finds an engine's row by the object name "enginePathRow-" followed by the tool id, and
    // returns null when the sheet has no such row.
    QWidget *row(PreferencesSheet &sheet, const QString &id)
    {
        return sheet.findChild<QWidget *>(QStringLiteral("enginePathRow-") + id);
    }
    // Builds a new store on each call and loads from the file, so two calls in a row can see
    // different values if the model wrote in between.
    AppSettings saved() const { return AppSettingsStore(m_settingsFile).load(); }

private slots:
    // Test mode points Qt's standard locations at test folders, so the run leaves the user's own
    // settings alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QtTest calls init before every test function and again before each data row of a data-driven
    // one.
    void init() { m_settingsFile = m_folder.filePath(QStringLiteral("settings-%1.ini").arg(++m_run)); }

    // The preference is carried as an int and cast back in the test, because the column is
    // declared as int.
    void outputLocation_data()
    {
        QTest::addColumn<int>("preference");
        QTest::addColumn<QString>("folder");
        // A custom preference with no folder still shows the label for the source folder. The
        // label depends only on whether a folder is stored, not on the picker.
        QTest::newRow("custom without a folder") << int(OutputLocationPreference::customFolder) << QString();
        QTest::newRow("source with a folder") << int(OutputLocationPreference::sourceFolder)
                                              << QStringLiteral("/home/someone/Converted files");
    }

    // The settings are saved before the fixture exists, so the model starts from them; the sheet
    // must show them exactly as they were stored.
    void outputLocation()
    {
        QFETCH(int, preference);
        QFETCH(QString, folder);
        AppSettings settings;
        settings.outputLocationPreference = OutputLocationPreference(preference);
        settings.defaultOutputDirectoryPath = folder;
        AppSettingsStore(m_settingsFile).save(settings);
        ModelFixture fixture(m_settingsFile);
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());
        QCOMPARE(sheet.size(), QSize(800, 640));

        // The segment index has to equal the enum's int value, so the picker's segments follow the
        // order of OutputLocationPreference.
        QCOMPARE(sheet.findChild<SegmentedControl *>(QStringLiteral("locationPicker"))->currentIndex(), preference);
        QCOMPARE(sheet.findChild<ElidedLabel *>(QStringLiteral("folderLabel"))->text(),
                 folder.isEmpty() ? QStringLiteral("Next to each original file.") : folder);
        // This uses isHidden, not isVisible, because the sheet is never shown here, and isVisible
        // would be false for every child.
        QCOMPARE(!sheet.findChild<QToolButton *>(QStringLiteral("forgetFolderButton"))->isHidden(), !folder.isEmpty());
    }

    void outputControlsSave()
    {
        QTemporaryDir chosen;
        ModelFixture fixture(m_settingsFile);
        // The fixture's world answers the folder chooser with chosen's path, so no real dialog
        // opens.
        fixture.world->openPanelAnswer = {QUrl::fromLocalFile(chosen.path())};
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());

        // Choosing a folder stores both the path and the custom preference in one step.
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
        QCOMPARE(saved().defaultOutputDirectoryPath, chosen.path());
        QCOMPARE(saved().outputLocationPreference, OutputLocationPreference::customFolder);
        // Brings the sheet up to date with the model before the forget button is checked.
        sheet.refreshNow();
        auto *forget = sheet.findChild<QToolButton *>(QStringLiteral("forgetFolderButton"));
        QVERIFY(!forget->isHidden());
        // Forgetting the folder clears the path and also returns the preference to sourceFolder.
        QTest::mouseClick(forget, Qt::LeftButton);
        QCOMPARE(saved().defaultOutputDirectoryPath, QString());
        QCOMPARE(saved().outputLocationPreference, OutputLocationPreference::sourceFolder);

        auto *picker = sheet.findChild<SegmentedControl *>(QStringLiteral("locationPicker"));
        // Clicks the centre of segment 1, which is the custom value under the enum order checked
        // above. The preference becomes custom even though no folder is stored now.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
        QCOMPARE(saved().outputLocationPreference, OutputLocationPreference::customFolder);
    }

    void everyToolHasARowShowingItsState()
    {
        ModelFixture fixture(m_settingsFile);
        // ffmpeg is reported broken with "crash", pandoc is missing, and every other tool is
        // ready.
        fixture.world->statuses = ModelFixture::withMissing(
            ModelFixture::withBroken(ModelFixture::readyStatuses(), "ffmpeg", "crash"), {"pandoc"});
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());
        for (const EngineTool &tool : EngineTool::definitions())
            QVERIFY2(row(sheet, tool.id), qPrintable(tool.id));

        // Returns the row's symbol name and its path text as a pair, so one QCOMPARE checks both.
        // A broken tool keeps its path, a missing one reads "Not found", and both show the
        // exclamation symbol.
        const auto state = [&](const char *id) {
            QWidget *r = row(sheet, QLatin1String(id));
            return std::pair(r->findChild<SymbolView *>(QStringLiteral("stateSymbol"))->symbol(),
                             r->findChild<ElidedLabel *>(QStringLiteral("foundPathLabel"))->text());
        };
        QCOMPARE(state("ffmpeg"), std::pair(QStringLiteral("exclamationmark.circle"), QStringLiteral("/usr/bin/ffmpeg")));
        QCOMPARE(state("pandoc"), std::pair(QStringLiteral("exclamationmark.circle"), QStringLiteral("Not found")));
        QCOMPARE(state("sips"), std::pair(QStringLiteral("checkmark.circle.fill"), QStringLiteral("/usr/bin/sips")));
    }

    // The sheet is shown and the field given focus because the field's text is treated differently
    // while it is being edited and after focus leaves.
    void typingIsSavedTrimmedAndNeverRewrittenUnderTheCursor()
    {
        ModelFixture fixture(m_settingsFile);
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *field = row(sheet, "ffmpeg")->findChild<QLineEdit *>(QStringLiteral("pathField"));
        auto *clear = row(sheet, "ffmpeg")->findChild<QToolButton *>(QStringLiteral("clearButton"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->placeholderText(), QStringLiteral("Find automatically"));
        QVERIFY(!clear->isEnabled());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // A single space stays in the field, but nothing is stored for it, so the clear button
        // stays disabled.
        QTest::keyClicks(field, QStringLiteral(" "));
        sheet.refreshNow();
        QCOMPARE(field->text(), QStringLiteral(" "));
        QVERIFY(!clear->isEnabled());  // nothing but white space is stored
        QVERIFY(!saved().enginePathOverrides.contains(QStringLiteral("ffmpeg")));

        // keyClicks appends to the space already typed. The field then holds " /opt/my
        // ffmpeg/bin/ffmpeg ", while the stored value is trimmed at both ends and keeps its inner
        // space.
        QTest::keyClicks(field, QStringLiteral("/opt/my ffmpeg/bin/ffmpeg "));
        // This refresh runs while the field still has focus. It must leave the untrimmed text in
        // place, or the cursor would jump under the user.
        sheet.refreshNow();
        QCOMPARE(field->text(), QStringLiteral(" /opt/my ffmpeg/bin/ffmpeg "));
        QVERIFY(clear->isEnabled());
        QCOMPARE(saved().enginePathOverrides.value(QStringLiteral("ffmpeg")), QStringLiteral("/opt/my ffmpeg/bin/ffmpeg"));
        // The model's in-memory settings agree with the file, so nothing waits on a reload.
        QCOMPARE(model->settings().enginePathOverrides.value(QStringLiteral("ffmpeg")),
                 QStringLiteral("/opt/my ffmpeg/bin/ffmpeg"));

        // Leaving the field shows what was stored.
        row(sheet, "pandoc")->findChild<QLineEdit *>(QStringLiteral("pathField"))->setFocus();
        // QTRY_VERIFY is used because the focus change arrives through events.
        QTRY_VERIFY(!field->hasFocus());
        sheet.refreshNow();
        QCOMPARE(field->text(), QStringLiteral("/opt/my ffmpeg/bin/ffmpeg"));

        // Clearing removes the override from the file; the field empties at the next refresh and
        // shows its placeholder again.
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!saved().enginePathOverrides.contains(QStringLiteral("ffmpeg")));
        sheet.refreshNow();
        QCOMPARE(field->text(), QString());
    }

    void chooseEnginePathAndResetWithoutAsking()
    {
        ModelFixture fixture(m_settingsFile);
        // The open panel answers with a tool path, so chooseButton stores it without showing a
        // dialog.
        fixture.world->openPanelAnswer = {QUrl::fromLocalFile(QStringLiteral("/opt/tools/magick"))};
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());
        QTest::mouseClick(row(sheet, "magick")->findChild<QToolButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
        QCOMPARE(saved().enginePathOverrides.value(QStringLiteral("magick")), QStringLiteral("/opt/tools/magick"));
        sheet.refreshNow();
        QCOMPARE(row(sheet, "magick")->findChild<QLineEdit *>(QStringLiteral("pathField"))->text(),
                 QStringLiteral("/opt/tools/magick"));

        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("resetButton")), Qt::LeftButton);
        // Reset clears every override directly; no alert is recorded on the way.
        QVERIFY(fixture.world->alerts.isEmpty());
        QVERIFY(saved().enginePathOverrides.isEmpty());
        sheet.refreshNow();
        QCOMPARE(row(sheet, "magick")->findChild<QLineEdit *>(QStringLiteral("pathField"))->text(), QString());

        // The spy is created before the click, so a scan that finishes during the click is still
        // counted. The wait allows up to 20 seconds.
        QSignalSpy scanned(model.get(), &ConverterViewModel::engineScanFinished);
        QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("rescanButton")), Qt::LeftButton);
        QVERIFY(scanned.wait(20000));
    }

    void returnCloses()
    {
        ModelFixture fixture(m_settingsFile);
        auto model = fixture.scannedModel();
        PreferencesSheet sheet(model.get());
        // QDialog::open shows the sheet window-modally, as it would over the main window.
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Return);
        // Return finishes the dialog exactly once, and with Accepted rather than Rejected.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestPreferencesSheet)
#include "tst_preferencessheet.moc"
