// The coverage report and legal notices sheets over a real model.
#include "support/ModelFixture.h"
#include "views/sheets/CoverageCategoryRow.h"
#include "views/sheets/CoverageMetric.h"
#include "views/sheets/CoverageReportSheet.h"
#include "views/sheets/LegalNoticesSheet.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Every test's fixture writes settings.ini inside m_folder, which lives as long as the test
// object.
class TestCoverageAndLegal : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString settingsFile() const { return m_folder.filePath(QStringLiteral("settings.ini")); }

    static QString metric(QDialog &sheet, const char *name)
    {
        return sheet.findChild<CoverageMetric *>(QLatin1String(name))->valueText();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // US English grouping is fixed so the expected strings such as "1,544" hold on any
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void coverageShowsTheEngineSet_data()
    {
        QTest::addColumn<QList<ToolStatus>>("statuses");
        QTest::addColumn<bool>("offersEngineSetup");
        const QList<ToolStatus> ready = ModelFixture::readyStatuses();
        // Setup is offered when a tool is missing and also when a system tool such as sips is
        // broken. Only the all-ready set hides it.
        QTest::newRow("ready") << ready << false;
        QTest::newRow("missing") << ModelFixture::withMissing(ready, {"ffmpeg", "soffice"}) << true;
        QTest::newRow("one broken system tool") << ModelFixture::withBroken(ready, "sips", "crash") << true;
    }

    void coverageShowsTheEngineSet()
    {
        QFETCH(QList<ToolStatus>, statuses);
        QFETCH(bool, offersEngineSetup);
        ModelFixture fixture(settingsFile());
        fixture.world->statuses = statuses;
        auto model = fixture.scannedModel();
        CoverageReportSheet sheet(model.get());
        // The sheet has a fixed 720×600 size before it is shown.
        QCOMPARE(sheet.size(), QSize(720, 600));

        // Metrics are compared with the whole catalog's summary formatted in the default locale.
        // The summary's total must equal the catalog size.
        const CatalogReadinessSummary totals = model->readinessSummary(model->catalog().conversions);
        const QLocale locale;
        QCOMPARE(metric(sheet, "readyMetric"), locale.toString(totals.ready));
        QCOMPARE(metric(sheet, "builtInMetric"), locale.toString(totals.builtIn));
        QCOMPARE(metric(sheet, "missingEngineMetric"), locale.toString(totals.missingEngine));
        QCOMPARE(metric(sheet, "unsupportedMetric"), locale.toString(totals.unsupported));
        QCOMPARE(totals.total, qint64(model->catalog().conversions.size()));
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("subtitleLabel"))->text(),
                 QStringLiteral("Every conversion in the catalog, with the engines installed now."));

        // One row per category that has conversions, "All" first.
        const QList<CoverageCategoryRow *> rows = sheet.findChildren<CoverageCategoryRow *>();
        // Seven category rows, with the combined "all" row first and showing the same counts line
        // as the totals.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.first()->objectName(), QStringLiteral("categoryRow-all"));
        QCOMPARE(rows.first()->findChild<QLabel *>(QStringLiteral("countsLabel"))->text(),
                 CoverageCategoryRow::countsLine(totals));

        auto *open = sheet.findChild<QPushButton *>(QStringLiteral("openEngineSetupButton"));
        // isHidden is used because the sheet is never shown, so isVisible would be false even for
        // a button that is not hidden.
        QCOMPARE(!open->isHidden(), offersEngineSetup);
        if (offersEngineSetup) {
            QTest::mouseClick(open, Qt::LeftButton);
            QCOMPARE(model->activeSheet(), std::optional<ActiveSheet>(ActiveSheet::engineSetup()));
        }
    }

    void coverageFollowsTheFirstQueuedFile()
    {
        QTemporaryDir files;
        const QString clip = files.filePath(QStringLiteral("Clip.MOV"));
        QFile(clip).open(QIODevice::WriteOnly);
        ModelFixture fixture(settingsFile());
        auto model = fixture.scannedModel();
        CoverageReportSheet sheet(model.get());
        model->addFiles({QUrl::fromLocalFile(clip)});
        // QTRY_COMPARE retries until the queue holds the file. refreshNow is then needed because
        // the sheet was built before the file was queued.
        QTRY_COMPARE(model->queue().size(), 1);
        sheet.refreshNow();
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("subtitleLabel"))->text(),
                 QStringLiteral("Conversions from .mov, with the engines installed now."));
        const CatalogReadinessSummary scoped = model->readinessSummary(model->sourceFilteredConversions());
        // Scoped to .mov, the total drops below the catalog size, and categories a .mov cannot
        // reach, such as email, get no row.
        QVERIFY(scoped.total < model->catalog().conversions.size());
        QCOMPARE(metric(sheet, "readyMetric"), QLocale().toString(scoped.ready));
        // Only the categories a .mov converts within.
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("categoryRow-email")));
    }

    void countsAndShares_data()
    {
        QTest::addColumn<CatalogReadinessSummary>("summary");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<double>("share");
        // Reading the expected text, the fields run total, ready, need-engine, unsupported,
        // built-in. So {16,12,3,1,5} gives a share of 12/16 = 0.75, and the empty summary gives
        // 0.0.
        QTest::newRow("example") << CatalogReadinessSummary{16, 12, 3, 1, 5}
                                 << "12 ready (5 built into macOS), 3 need an engine, 1 unsupported" << 0.75;
        QTest::newRow("grouped digits") << CatalogReadinessSummary{3074, 1544, 1530, 0, 692}
                                        << "1,544 ready (692 built into macOS), 1,530 need an engine, 0 unsupported"
                                        << 1544.0 / 3074.0;
        QTest::newRow("empty: no division by zero")
            << CatalogReadinessSummary{} << "0 ready (0 built into macOS), 0 need an engine, 0 unsupported" << 0.0;
    }

    void countsAndShares()
    {
        QFETCH(CatalogReadinessSummary, summary);
        QFETCH(QString, counts);
        QFETCH(double, share);
        QCOMPARE(CoverageCategoryRow::countsLine(summary), counts);
        QCOMPARE(CoverageCategoryRow::readyShare(summary), share);
        CoverageCategoryRow row;
        // The percent label rounds share × 100. For example 0.75 becomes "75%", and 1544/3074 ≈
        // 0.502 becomes "50%".
        row.refresh(CategoryReadinessStat{ConversionCategory::video, summary});
        QCOMPARE(row.findChild<QLabel *>(QStringLiteral("percentLabel"))->text(),
                 QString::number(qRound(share * 100)) + u'%');
    }

    void legalShowsTheTextVerbatim_data()
    {
        QTest::addColumn<QString>("text");
        // HTML tags, format placeholders, quotes, blank lines and tabs must all come back
        // unchanged, so the text is shown as plain text.
        QTest::newRow("markup and placeholders") << "Use of <b>%1</b> & %@ under \"LGPL\"\n\n  indented\tline";
        QTest::newRow("empty") << QString();
    }

    void legalShowsTheTextVerbatim()
    {
        QFETCH(QString, text);
        LegalNoticesSheet sheet(text);
        // The legal sheet has a fixed 720×560 size.
        QCOMPARE(sheet.size(), QSize(720, 560));
        auto *shown = sheet.findChild<QPlainTextEdit *>(QStringLiteral("noticesText"));
        QCOMPARE(shown->toPlainText(), text);
        QVERIFY(shown->isReadOnly());
        QVERIFY(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void returnCloses_data()
    {
        QTest::addColumn<bool>("legal");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // For both sheets, Return must accept and Escape must reject.
        QTest::newRow("coverage, Return") << false << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("coverage, Escape") << false << int(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("legal, Return") << true << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("legal, Escape") << true << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void returnCloses()
    {
        QFETCH(bool, legal);
        QFETCH(int, key);
        QFETCH(int, result);
        ModelFixture fixture(settingsFile());
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        auto model = fixture.scannedModel();
        // The cast gives both ternary branches the type QDialog*. The unique_ptr deletes whichever
        // sheet was built.
        std::unique_ptr<QDialog> sheet(legal ? static_cast<QDialog *>(new LegalNoticesSheet(model->legalNoticeText()))
                                             : new CoverageReportSheet(model.get()));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QSignalSpy finished(sheet.get(), &QDialog::finished);
        // The key goes to the focused widget, or to the sheet if nothing has focus. finished must
        // fire once with the expected result code.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key(key));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }
};

QTEST_MAIN(TestCoverageAndLegal)
#include "tst_coverageandlegal.moc"
