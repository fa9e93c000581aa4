// Catalog records: labels, category mapping and raw values.
#include "core/catalog/ConversionCatalog.h"
#include "core/catalog/ConversionCategory.h"
#include "core/catalog/ConversionKindFilter.h"
#include "core/catalog/ConversionReadiness.h"

#include <QTest>

// Pure value checks; no files or models are involved.
class TestCatalogRecords : public QObject {
    Q_OBJECT

private slots:
    // Each route entry is upper-cased and the entries are joined with " → ". A single entry has no
    // arrow and an empty route gives an empty string; full Unicode upper-casing turns "straße"
    // into "STRASSE".
    void routeLabel_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("label");
        QTest::newRow("two hops") << QStringList{"mp4", "gif"} << QStringLiteral("MP4 → GIF");
        QTest::newRow("three entries") << QStringList{"docx", "pdf", "png"} << QStringLiteral("DOCX → PDF → PNG");
        QTest::newRow("single") << QStringList{"pdf"} << QStringLiteral("PDF");
        QTest::newRow("empty") << QStringList{} << QString();
        QTest::newRow("unicode upper-casing") << QStringList{"straße", "ä"} << QStringLiteral("STRASSE → Ä");
    }
    void routeLabel()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, label);
        Conversion conversion;
        conversion.route = route;
        QCOMPARE(conversion.routeLabel(), label);
    }

    // The rows fix the precedence: any unsupported count gives "Unsupported"; then a positive
    // missing count gives "Needs N engine(s)", singular for 1, even when built in; then built in
    // gives "Built-in"; otherwise "Ready". isReady is never read, and a negative missing count
    // counts as none.
    void readinessLabel_data()
    {
        QTest::addColumn<qint64>("missing");
        QTest::addColumn<qint64>("unsupported");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<bool>("isReady");
        QTest::addColumn<QString>("label");
        QTest::newRow("unsupported wins") << qint64(3) << qint64(1) << true << false << "Unsupported";
        QTest::newRow("built-in") << qint64(0) << qint64(0) << true << true << "Built-in";
        QTest::newRow("ready") << qint64(0) << qint64(0) << false << true << "Ready";
        QTest::newRow("isReady not consulted") << qint64(0) << qint64(0) << false << false << "Ready";
        QTest::newRow("negative counts as none") << qint64(-1) << qint64(0) << false << false << "Ready";
        QTest::newRow("one engine") << qint64(1) << qint64(0) << true << false << "Needs 1 engine";
        QTest::newRow("two engines") << qint64(2) << qint64(0) << false << false << "Needs 2 engines";
        QTest::newRow("twelve engines") << qint64(12) << qint64(0) << false << false << "Needs 12 engines";
    }
    void readinessLabel()
    {
        QFETCH(qint64, missing);
        QFETCH(qint64, unsupported);
        QFETCH(bool, builtIn);
        QFETCH(bool, isReady);
        QFETCH(QString, label);
        // The outer parentheses keep the commas inside the braces from splitting the macro
        // arguments; the fields are isReady, missing, unsupported, builtIn, in that order.
        QCOMPARE((ConversionReadiness{isReady, missing, unsupported, builtIn}.label()), label);
    }

    // Matching ignores case but not whitespace. An empty, padded or unknown word, and
    // "Audio/Video", all fall back to all.
    void categoryFromCatalogValue_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<ConversionCategory>("category");
        QTest::newRow("Comic") << "Comic" << ConversionCategory::comic;
        QTest::newRow("AUDIO") << "AUDIO" << ConversionCategory::audio;
        QTest::newRow("video") << "video" << ConversionCategory::video;
        QTest::newRow("Image") << "Image" << ConversionCategory::image;
        QTest::newRow("document") << "document" << ConversionCategory::document;
        QTest::newRow("eMail") << "eMail" << ConversionCategory::email;
        QTest::newRow("Audio/Video") << "Audio/Video" << ConversionCategory::all;
        QTest::newRow("all") << "all" << ConversionCategory::all;
        QTest::newRow("empty") << "" << ConversionCategory::all;
        QTest::newRow("not trimmed") << " audio" << ConversionCategory::all;
    }
    void categoryFromCatalogValue()
    {
        QFETCH(QString, word);
        QFETCH(ConversionCategory, category);
        QCOMPARE(conversionCategoryFromCatalogValue(word), category);
    }

    // Every enumerator's raw value must parse back to the same enumerator.
    void rawValuesRoundTripExactly()
    {
        for (ConversionKind kind : allConversionKinds())
            QCOMPARE(conversionKindFromRaw(rawValue(kind)), kind);
        for (ConversionKindFilter filter : allConversionKindFilters())
            QCOMPARE(conversionKindFilterFromRaw(rawValue(filter)), filter);
        for (ConversionCategory category : allConversionCategories())
            QCOMPARE(conversionCategoryFromRaw(rawValue(category)), category);

        // The multi-stage kind and the filter keep their own spellings.
        QCOMPARE(rawValue(ConversionKind::multiStage), QStringLiteral("multi-stage"));
        QCOMPARE(rawValue(ConversionKindFilter::multiStage), QStringLiteral("multiStage"));
        // Each parser rejects the other's spelling of multi-stage.
        QVERIFY(!conversionKindFromRaw(QStringLiteral("multiStage")));
        QVERIFY(!conversionKindFilterFromRaw(QStringLiteral("multi-stage")));
        // Case-sensitive.
        QVERIFY(!conversionKindFromRaw(QStringLiteral("Direct")));
        QVERIFY(!conversionCategoryFromRaw(QStringLiteral("Audio")));
        QVERIFY(!conversionKindFilterFromRaw(QStringLiteral("ALL")));

        // Seven categories in all, with all listed first; the kind filters also list all first.
        QCOMPARE(allConversionCategories().size(), 7);
        QCOMPARE(allConversionCategories().first(), ConversionCategory::all);
        QCOMPARE(allConversionKindFilters().first(), ConversionKindFilter::all);
    }

    void emptyCatalog()
    {
        const ConversionCatalog &empty = ConversionCatalog::empty();
        QVERIFY(empty.formats.isEmpty());
        QVERIFY(empty.conversions.isEmpty());
        QVERIFY(empty.metadata.sourceURL.isEmpty());
        QCOMPARE(empty.metadata.recordCount, 0);
        // Repeated calls return the same object, not a fresh empty catalog.
        QCOMPARE(&ConversionCatalog::empty(), &empty);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCatalogRecords)
#include "tst_catalogrecords.moc"
