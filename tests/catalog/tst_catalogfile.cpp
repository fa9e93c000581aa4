// The shipped catalog: generated from the format tables and the planner,
// loadable through the application's lookup, and internally consistent.
#include "CatalogGenerator.h"

#include "core/ConversionEngine.h"
#include "core/catalog/CatalogStore.h"
#include "core/catalog/ConversionCategory.h"
#include "core/catalog/LegalNoticeStore.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTest>

namespace {

// The string literal is joined to the macro at compile time, so the tests read the committed file
// in the source tree.
const QString sourceFile = QStringLiteral(VELMORA_SOURCE_DIR "/resources/conversions.json");

// Gathers the id of every defined engine tool, so routes are planned as if all engines were
// installed.
QSet<QString> everyTool()
{
    QSet<QString> ids;
    for (const EngineTool &tool : EngineTool::definitions())
        ids.insert(tool.id);
    return ids;
}

// Linear search for the first record with this source and target. It returns a pointer into the
// catalog's list, or nullptr when there is no such pair.
const Conversion *find(const ConversionCatalog &catalog, const QString &source, const QString &target)
{
    for (const Conversion &c : catalog.conversions)
        if (c.source == source && c.target == target)
            return &c;
    return nullptr;
}

} // namespace

// m_catalog is decoded once in initTestCase and read by each later test.
class TestCatalogFile : public QObject {
    Q_OBJECT

    ConversionCatalog m_catalog;

private slots:
    void initTestCase() { m_catalog = CatalogStore::decoded(readFile(sourceFile)); }

    // A byte-for-byte comparison, so a formatting difference in the committed file fails too.
    void committedFileIsWhatTheGeneratorWrites()
    {
        const QByteArray generated = CatalogGenerator::toJson(CatalogGenerator().generate());
        QVERIFY2(generated == readFile(sourceFile),
                 "resources/conversions.json is out of date: run velmora-catalog-generator and commit the result");
    }

    void applicationLookupFindsTheSameCatalog()
    {
        // load() with its default lookup must yield the same catalog as decoding the source-tree
        // file directly.
        QCOMPARE(CatalogStore::load(), m_catalog);
    }

    void shippedLegalNoticesLoad()
    {
        const QString text = LegalNoticeStore::load();
        QVERIFY(text.contains(QStringLiteral("not bundled with it")));
        // Each library must be named in the notices; the failure message gives the one that is
        // absent.
        for (const char *library : {"Qt 6", "FFmpeg", "libheif", "LibRaw", "Tesseract", "Leptonica", "giflib", "libzip",
                                    "libxml2", "libplist", "nlohmann-json", "simdjson", "zlib", "libarchive", "qpdf"})
            QVERIFY2(text.contains(QLatin1String(library)), library);
    }

    void streamAndDocumentDecodersAgree()
    {
        // A repeated top-level key sends decoding down the document path,
        // which keeps the last value of a repeated key.
        QByteArray data = readFile(sourceFile);
        // Replaces the first byte with an opening brace plus an empty conversions entry, so
        // conversions appears twice and the later, real list must be the one kept.
        data.replace(0, 1, "{\"conversions\": [], ");
        QCOMPARE(CatalogStore::decoded(data), m_catalog);
    }

    void everyRouteIsConsistentAndPlansWithEveryTool()
    {
        const QSet<QString> tools = everyTool();
        // A lower bound on the record count.
        QVERIFY(m_catalog.conversions.size() > 1000);
        for (const Conversion &c : std::as_const(m_catalog.conversions)) {
            const QByteArray what = c.id.toUtf8();
            // A route has at least a source and a target, starts at the source, ends at the
            // target, and has one step per hop.
            QVERIFY2(c.route.size() >= 2, what);
            QVERIFY2(c.route.first() == c.source && c.route.last() == c.target, what);
            QVERIFY2(c.steps == c.route.size() - 1, what);
            // For example, source mp4 and target gif must have the id "mp4-to-gif".
            QVERIFY2(c.id == c.source + "-to-" + c.target, what);
            // Words that are not recognised map to all, so all here means the category is not
            // valid.
            QVERIFY2(conversionCategoryFromCatalogValue(c.category) != ConversionCategory::all, what);
            // The kind must agree with the route: same and direct are one step and differ only in
            // whether the formats count as the same; multi-stage has more than one step.
            switch (c.kind) {
            case ConversionKind::same: QVERIFY2(ConversionEngine::sameFormat(c.source, c.target) && c.steps == 1, what); break;
            case ConversionKind::direct: QVERIFY2(!ConversionEngine::sameFormat(c.source, c.target) && c.steps == 1, what); break;
            case ConversionKind::multiStage: QVERIFY2(c.steps > 1, what); break;
            }
            // Each hop of the route must be plannable on its own; docx, pdf, png checks docx to
            // pdf and then pdf to png.
            for (qsizetype i = 0; i + 1 < c.route.size(); ++i)
                QVERIFY2(ConversionEngine::plan(c.route[i], c.route[i + 1], tools).has_value(), what);
        }
    }

    void metadataCountsMatchTheFile()
    {
        const CatalogMetadata &m = m_catalog.metadata;
        qint64 direct = 0, multiStage = 0;
        QSet<QPair<QString, QString>> pairs;
        for (const Conversion &c : std::as_const(m_catalog.conversions)) {
            // The comparison gives 0 or 1, so this counts the matching kinds.
            direct += c.kind == ConversionKind::direct;
            multiStage += c.kind == ConversionKind::multiStage;
            pairs.insert({c.source, c.target});
        }
        // Both the record count and the advertised total must equal the actual number of records.
        QCOMPARE(m.recordCount, m_catalog.conversions.size());
        QCOMPARE(m.advertisedTotal, m_catalog.conversions.size());
        QCOMPARE(m.directRecords, direct);
        QCOMPARE(m.multiStageRecords, multiStage);
        // Distinct source and target pairs, counted through a set.
        QCOMPARE(m.uniquePairCount, qint64(pairs.size()));

        QSet<QString> extensions;
        // Every format lists at least one category, and every conversion's endpoints must be
        // listed format extensions.
        for (const SupportedFormat &f : std::as_const(m_catalog.formats)) {
            QVERIFY(!f.categories.isEmpty());
            extensions.insert(f.ext);
        }
        for (const Conversion &c : std::as_const(m_catalog.conversions))
            QVERIFY2(extensions.contains(c.source) && extensions.contains(c.target), qPrintable(c.id));
    }

    void everyCategoryHasConversions()
    {
        // value() gives 0 for a category that never appears, so an absent category fails.
        QHash<ConversionCategory, int> counts;
        for (const Conversion &c : std::as_const(m_catalog.conversions))
            ++counts[conversionCategoryFromCatalogValue(c.category)];
        // Every category except the all sentinel must have at least one conversion.
        for (ConversionCategory category : allConversionCategories())
            if (category != ConversionCategory::all)
                QVERIFY2(counts.value(category) > 0, qPrintable(rawValue(category)));
    }

    void spotChecks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("route");  // empty: any route
        QTest::addColumn<QString>("category");
        QTest::newRow("mp4 gif") << "mp4" << "gif" << QStringList{"mp4", "gif"} << "video";
        QTest::newRow("mov mp3") << "mov" << "mp3" << QStringList{"mov", "mp3"} << "video";
        QTest::newRow("heic jpg") << "heic" << "jpg" << QStringList{"heic", "jpg"} << "image";
        QTest::newRow("docx pdf") << "docx" << "pdf" << QStringList{"docx", "pdf"} << "document";
        QTest::newRow("docx png") << "docx" << "png" << QStringList{"docx", "pdf", "png"} << "document";
        QTest::newRow("md epub") << "md" << "epub" << QStringList{"md", "epub"} << "document";
        QTest::newRow("eml pdf") << "eml" << "pdf" << QStringList{} << "email";
        QTest::newRow("msg html") << "msg" << "html" << QStringList{} << "email";
        QTest::newRow("cbz pdf") << "cbz" << "pdf" << QStringList{"cbz", "pdf"} << "comic";
        QTest::newRow("pdf cbz") << "pdf" << "cbz" << QStringList{"pdf", "cbz"} << "comic";
        QTest::newRow("pdf txt") << "pdf" << "txt" << QStringList{"pdf", "txt"} << "document";
        QTest::newRow("scanned pdf md") << "pdf" << "md" << QStringList{"pdf", "md"} << "document";
        // Each camera RAW extension must convert to JPEG, by any route.
        for (const char *raw : {"cr2", "dng", "nef", "arw", "raf"})
            QTest::newRow(raw) << raw << "jpg" << QStringList{} << "image";
        QTest::newRow("webm gif") << "webm" << "gif" << QStringList{} << "video";
        // ImageMagick reads no Apple icons: the picture goes through PNG first.
        QTest::newRow("icns webp") << "icns" << "webp" << QStringList{"icns", "png", "webp"} << "image";
        QTest::newRow("icns pcx") << "icns" << "pcx" << QStringList{"icns", "png", "pcx"} << "image";
        // The distribution's ImageMagick refuses PDF and drops HEIC/AVIF
        // transparency: sips does those hops, magick only what is left.
        QTest::newRow("pdf png") << "pdf" << "png" << QStringList{"pdf", "png"} << "document";
        QTest::newRow("pdf webp") << "pdf" << "webp" << QStringList{"pdf", "png", "webp"} << "document";
        QTest::newRow("avif webp") << "avif" << "webp" << QStringList{"avif", "png", "webp"} << "image";
        QTest::newRow("png heic") << "png" << "heic" << QStringList{"png", "heic"} << "image";
    }
    // The pair must exist and carry the category; the route is checked only when the row gives
    // one.
    void spotChecks()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, route);
        QFETCH(QString, category);
        const Conversion *c = find(m_catalog, source, target);
        QVERIFY(c);
        if (!route.isEmpty())
            QCOMPARE(c->route, route);
        QCOMPARE(c->category, category);
    }

    void nothingMeaninglessIsOffered()
    {
        QVERIFY(!find(m_catalog, "mp3", "docx"));   // the planner would hand this to ffmpeg
        QVERIFY(!find(m_catalog, "png", "mp3"));
        QVERIFY(!find(m_catalog, "docx", "eml"));
        QVERIFY(!find(m_catalog, "png", "cr2"));    // camera RAW is never written
        QVERIFY(!find(m_catalog, "txt", "txt"));    // a same-format copy means nothing
        QVERIFY(find(m_catalog, "png", "png"));     // an image re-encode does
        QVERIFY(!find(m_catalog, "csv", "opml"));   // an outline of a table is empty
        QVERIFY(find(m_catalog, "md", "opml"));
        // FFmpeg neither writes nor reads PAF sound files, and nothing else
        // does; nothing here reads or writes EPS (ImageMagick's policy refuses
        // it and there is no Ghostscript).
        for (const Conversion &c : m_catalog.conversions) {
            // No route may pass through these formats at any step, not only at its ends.
            QVERIFY2(!c.route.contains(QStringLiteral("paf")), qPrintable(c.id));
            QVERIFY2(!c.route.contains(QStringLiteral("eps")), qPrintable(c.id));
        }
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCatalogFile)
#include "tst_catalogfile.moc"
