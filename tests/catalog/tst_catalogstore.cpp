// Loading the catalog: strict decoding with error positions, repeated ids,
// the resource lookup and the legal notices.
#include "core/Errors.h"
#include "core/catalog/CatalogDecodingError.h"
#include "core/catalog/CatalogError.h"
#include "core/catalog/CatalogStore.h"
#include "core/catalog/CatalogStreamDecoder.h"
#include "core/catalog/LegalNoticeStore.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A valid catalog; each conversion stands on its own line so that error
// positions can be checked.
const QString validCatalog = QStringLiteral(R"({
  "metadata": {"sourceURL": "s", "sourceChunkURL": "c", "extractedAt": "e", "advertisedTotal": 2, "recordCount": 2, "directRecords": 1, "multiStageRecords": 1, "uniquePairCount": 2},
  "formats": [{"id": "mp4", "ext": "mp4", "categories": ["video"]}, {"id": "docx", "ext": "docx", "categories": []}],
  "conversions": [
    {"id": "mp4-to-gif", "source": "mp4", "target": "gif", "route": ["mp4", "gif"], "kind": "direct", "category": "video", "steps": 1, "requiresMacApp": false},
    {"id": "DOCX-to-png", "source": "DOCX", "target": "png", "route": ["DOCX", "pdf", "png"], "kind": "multi-stage", "category": " Document", "steps": 2, "requiresMacApp": true}
  ]
})");

// Builds a catalog with one identical same-kind record per id and all-zero metadata. The ids are
// spliced in as is, so {"a", "b"} gives two records joined by a comma.
QByteArray catalogWithIDs(const QStringList &ids)
{
    QStringList records;
    for (const QString &id : ids)
        records << QStringLiteral(R"({"id": "%1", "source": "a", "target": "b", "route": ["a", "b"], "kind": "same", "category": "image", "steps": 1, "requiresMacApp": false})")
                       .arg(id);
    return QStringLiteral(R"({"metadata": {"sourceURL": "", "sourceChunkURL": "", "extractedAt": "", "advertisedTotal": 0, "recordCount": 0, "directRecords": 0, "multiStageRecords": 0, "uniquePairCount": 0}, "formats": [], "conversions": [%1]})")
        .arg(records.join(QLatin1Char(',')))
        .toUtf8();
}

} // namespace

// The tests check decoding against validCatalog, which is edited by targeted text replacements,
// and the file lookup against temporary folder trees.
class TestCatalogStore : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryFieldAsWritten()
    {
        const ConversionCatalog catalog = CatalogStore::decoded(validCatalog.toUtf8());
        QCOMPARE(catalog.metadata.sourceURL, QStringLiteral("s"));
        // An integer metadata count decodes to its written value.
        QCOMPARE(catalog.metadata.uniquePairCount, 2);
        QCOMPARE(catalog.formats.size(), 2);
        // The parentheses keep the commas inside the braces from splitting the macro arguments.
        QCOMPARE(catalog.formats[0], (SupportedFormat{"mp4", "mp4", {"video"}}));
        QVERIFY(catalog.formats[1].categories.isEmpty());
        QCOMPARE(catalog.conversions.size(), 2);
        const Conversion &second = catalog.conversions[1];
        // Nothing is lower-cased or trimmed at load time.
        QCOMPARE(second.id, QStringLiteral("DOCX-to-png"));
        QCOMPARE(second.route, (QStringList{"DOCX", "pdf", "png"}));
        QCOMPARE(second.kind, ConversionKind::multiStage);
        // The category keeps its leading space and capital; mapping it to a category is a later
        // step.
        QCOMPARE(second.category, QStringLiteral(" Document"));
        QCOMPARE(second.steps, 2);
        QCOMPARE(second.requiresMacApp, true);
        QCOMPARE(catalog.conversions[0].kind, ConversionKind::direct);
    }

    void acceptsEmptyListsAndIgnoresUnknownKeys()
    {
        // A catalog with no conversions is valid.
        QString text = QString::fromUtf8(catalogWithIDs({}));
        QCOMPARE(CatalogStore::decoded(text.toUtf8()).conversions.size(), 0);

        text = validCatalog;
        // Unknown keys go into a format record, a conversion record, the metadata and the top
        // level. "Steps" differs from "steps" only in case and is ignored as well.
        text.replace(QStringLiteral("{\"id\": \"mp4\","), QStringLiteral("{\"extra\": [1, {\"x\": null}], \"id\": \"mp4\","));
        text.replace(QStringLiteral("\"steps\": 1,"), QStringLiteral("\"steps\": 1, \"Steps\": \"x\", \"note\": null,"));
        text.replace(QStringLiteral("\"uniquePairCount\": 2}"), QStringLiteral("\"uniquePairCount\": 2, \"more\": true}"));
        text.replace(QStringLiteral("\"conversions\": ["), QStringLiteral("\"version\": 3, \"conversions\": ["));
        QCOMPARE(CatalogStore::decoded(text.toUtf8()), CatalogStore::decoded(validCatalog.toUtf8()));
    }

    // In each row the first value is invalid or wrong, and the later one is the valid original,
    // which must win.
    void repeatedKeysKeepTheirLastValue_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("invalid first value") << "\"steps\": 1," << "\"steps\": \"x\", \"steps\": 1,";
        QTest::newRow("repeated list") << "\"conversions\": [" << "\"conversions\": [1, 2], \"conversions\": [";
        QTest::newRow("repeated record") << "\"metadata\": {" << "\"metadata\": null, \"metadata\": {";
        QTest::newRow("repeated route") << "\"route\": [\"mp4\", \"gif\"]"
                                        << "\"route\": [\"a\"], \"route\": [\"mp4\", \"gif\"]";
    }
    void repeatedKeysKeepTheirLastValue()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QString text = validCatalog;
        QVERIFY(text.contains(from));
        // Replaces only the first occurrence, found by position; QString::replace with two strings
        // would change every occurrence.
        text.replace(text.indexOf(from), from.size(), to);
        QCOMPARE(CatalogStore::decoded(text.toUtf8()), CatalogStore::decoded(validCatalog.toUtf8()));
    }

    // Unusual but valid spellings: the fast path reads them as the document
    // decoder does (a repeated top-level key sends data down that path).
    void fastPathAgreesWithDocumentDecoding_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("escaped key") << "\"id\": \"mp4-to-gif\"" << "\"i\\u0064\": \"mp4-to-gif\"";
        QTest::newRow("escapes in a value") << "\"id\": \"mp4-to-gif\"" << "\"id\": \"mp4\\u00e9\\ud83d\\ude00\\n\\u0000\"";
        QTest::newRow("integral number written as a fraction") << "\"steps\": 1," << "\"steps\": 1.0,";
        QTest::newRow("integral number with an exponent") << "\"steps\": 2," << "\"steps\": 0.2e1,";
        QTest::newRow("negative zero") << "\"steps\": 1," << "\"steps\": -0,";
        QTest::newRow("largest integer") << "\"steps\": 1," << "\"steps\": 9223372036854775807,";
        QTest::newRow("smallest integer") << "\"steps\": 1," << "\"steps\": -9223372036854775808,";
        QTest::newRow("repeated record key") << "\"steps\": 1," << "\"steps\": 7, \"steps\": 1,";
    }
    void fastPathAgreesWithDocumentDecoding()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QString text = validCatalog;
        QVERIFY(text.contains(from));
        text.replace(text.indexOf(from), from.size(), to);
        const QByteArray data = text.toUtf8();
        QByteArray documentPath = data;
        // Inserts an empty formats entry just after the opening brace, so formats repeats and
        // decoding takes the document path; the real formats entry comes later and wins, so the
        // result matches the unaltered data.
        documentPath.insert(documentPath.indexOf('{') + 1, "\"formats\": [], ");
        const ConversionCatalog expected = CatalogStore::decoded(documentPath);
        QCOMPARE(CatalogStore::decoded(data), expected);
        // The stream decoder, called directly, must also succeed on the same bytes and give the
        // same catalog.
        const std::optional<ConversionCatalog> streamed = CatalogStreamDecoder::decode(data);
        QVERIFY(streamed);
        QCOMPARE(*streamed, expected);
    }

    void malformedCatalogFailsWithPosition_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<CatalogDecodingError::Case>("error");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("marker");  // where on that line the error points
        using C = CatalogDecodingError::Case;
        QTest::newRow("filter spelling of the kind") << "\"multi-stage\"" << "\"multiStage\"" << C::invalidValue
                                                     << "conversions[1].kind" << 6 << "\"multiStage\"";
        QTest::newRow("kind in upper case") << "\"direct\"" << "\"Direct\"" << C::invalidValue << "conversions[0].kind" << 5
                                            << "\"Direct\"";
        // Removing a required key reports the record's path and points at the record's opening
        // brace.
        QTest::newRow("missing flag") << ", \"requiresMacApp\": true" << "" << C::keyNotFound << "conversions[1]" << 6
                                      << "{\"id\": \"DOCX";
        QTest::newRow("null steps") << "\"steps\": 1" << "\"steps\": null" << C::valueNotFound << "conversions[0].steps"
                                    << 5 << "null";
        QTest::newRow("text steps") << "\"steps\": 1" << "\"steps\": \"1\"" << C::typeMismatch << "conversions[0].steps"
                                    << 5 << "\"1\", \"requiresMacApp\"";
        QTest::newRow("fractional steps") << "\"steps\": 2" << "\"steps\": 2.5" << C::invalidValue << "conversions[1].steps"
                                          << 6 << "2.5";
        QTest::newRow("number as flag") << "\"requiresMacApp\": false" << "\"requiresMacApp\": 0" << C::typeMismatch
                                        << "conversions[0].requiresMacApp" << 5 << "0}";
        QTest::newRow("number in route") << "[\"mp4\", \"gif\"]" << "[\"mp4\", 4]" << C::typeMismatch
                                         << "conversions[0].route[1]" << 5 << "4]";
        // A missing metadata key points at the start of the metadata object.
        QTest::newRow("missing metadata count") << ", \"uniquePairCount\": 2" << "" << C::keyNotFound << "metadata" << 2
                                                << "{\"sourceURL\"";
        // The replacement turns formats into an object and moves the rest of the original list
        // under an "old" key, so the JSON stays valid and only the type is wrong.
        QTest::newRow("formats not a list") << "\"formats\": [{\"id\": \"mp4\", \"ext\": \"mp4\", \"categories\": [\"video\"]}, "
                                            << "\"formats\": {\"x\": 1}, \"old\": [" << C::typeMismatch << "formats" << 3
                                            << "{\"x\"";
        QTest::newRow("null category word") << "[\"video\"]" << "[null]" << C::valueNotFound << "formats[0].categories[0]"
                                            << 3 << "null";
        // Parse errors carry an empty coding path.
        QTest::newRow("trailing comma") << "false}," << "false},," << C::invalidJSON << "" << 5 << ",,";
        QTest::newRow("comment") << "\"formats\"" << "// note\n  \"formats\"" << C::invalidJSON << "" << 3 << "/ note";
        // Invalid JSON fails the whole document even inside a key the decoder ignores.
        QTest::newRow("invalid JSON inside an ignored key") << "\"steps\": 2," << "\"x\": [tru], \"steps\": 2,"
                                                            << C::invalidJSON << "" << 6 << "], \"steps\": 2";
        // When a key repeats, only the last value is checked, so a wrong last value fails even
        // after a valid first one.
        QTest::newRow("repeated key, last one wrong") << "\"steps\": 2," << "\"steps\": 2, \"steps\": false,"
                                                      << C::typeMismatch << "conversions[1].steps" << 6 << "false";
        // 2e400 does not fit in a double and counts as invalid JSON; the marker points at its last
        // digit.
        QTest::newRow("number beyond a double") << "\"steps\": 2," << "\"steps\": 2e400," << C::invalidJSON << "" << 6
                                                << "0, \"requiresMacApp\"";
        QTest::newRow("number beyond a double in an ignored key") << "\"steps\": 2," << "\"x\": -1e999, \"steps\": 2,"
                                                                  << C::invalidJSON << "" << 6 << "9, \"steps\"";
        // Key names match case-sensitively, so "extractedat" leaves the metadata without
        // extractedAt.
        QTest::newRow("key case") << "\"extractedAt\"" << "\"extractedat\"" << C::keyNotFound << "metadata" << 2
                                  << "{\"sourceURL\"";
    }
    void malformedCatalogFailsWithPosition()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(CatalogDecodingError::Case, error);
        QFETCH(QString, path);
        QFETCH(int, line);
        QFETCH(QString, marker);
        QString text = validCatalog;
        QVERIFY(text.contains(from));
        text.replace(text.indexOf(from), from.size(), to);
        // Lines count from 1, so line L is entry L minus 1 of the split text.
        const QString lineText = text.split(QLatin1Char('\n'))[line - 1];
        // Columns also count from 1; a marker that is not found gives indexOf -1, hence column 0,
        // which the next check rejects.
        const qsizetype column = lineText.indexOf(marker) + 1;
        QVERIFY2(column > 0, qPrintable(lineText));
        try {
            CatalogStore::decoded(text.toUtf8());
            QFAIL("decoded a malformed catalog");
        } catch (const CatalogDecodingError &e) {
            QCOMPARE(e.kind(), error);
            QCOMPARE(e.codingPath(), path);
            QCOMPARE(e.line(), line);
            if (error != CatalogDecodingError::Case::invalidJSON)  // the parser reports where it stopped
                QCOMPARE(e.column(), column);
            else
                QVERIFY2(qAbs(e.column() - column) <= 1, qPrintable(e.errorDescription()));
            // The description names the same line and column the error reports.
            QVERIFY(e.errorDescription().contains(QStringLiteral("line %1, column %2").arg(e.line()).arg(e.column())));
            // The general errorMessage helper returns the decoding error's description unchanged.
            QCOMPARE(errorMessage(e), e.errorDescription());
        }
    }

    void notJsonAtAll_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<CatalogDecodingError::Case>("error");
        QTest::newRow("empty") << QByteArray() << CatalogDecodingError::Case::invalidJSON;
        // Valid JSON of the wrong top-level type is a type mismatch, not a parse error.
        QTest::newRow("top-level list") << QByteArray("[]") << CatalogDecodingError::Case::typeMismatch;
        QTest::newRow("two documents") << QByteArray("{} {}") << CatalogDecodingError::Case::invalidJSON;
        // 0xff is never valid in UTF-8.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"metadata\": \"\xff\"}") << CatalogDecodingError::Case::invalidJSON;
        QTest::newRow("number beyond a double") << QByteArray("{\"metadata\": 1e400}") << CatalogDecodingError::Case::invalidJSON;
        // Faults in values that a valid catalog otherwise ignores.
        const QByteArray valid = catalogWithIDs({"a"});
        QTest::newRow("lone surrogate in an ignored key")
            << QByteArray(valid).replace("\"formats\"", "\"x\": \"\\udc00\", \"formats\"")
            << CatalogDecodingError::Case::invalidJSON;
        QTest::newRow("control character in an ignored key")
            << QByteArray(valid).replace("\"formats\"", "\"x\": \"a\tb\", \"formats\"")
            << CatalogDecodingError::Case::invalidJSON;
        // One hundred thousand unclosed brackets must be reported as invalid JSON.
        QTest::newRow("deep nesting") << QByteArray("{\"formats\": ") + QByteArray(100000, '[')
                                      << CatalogDecodingError::Case::invalidJSON;
    }
    void notJsonAtAll()
    {
        QFETCH(QByteArray, data);
        QFETCH(CatalogDecodingError::Case, error);
        try {
            CatalogStore::decoded(data);
            QFAIL("decoded");
        } catch (const CatalogDecodingError &e) {
            QCOMPARE(e.kind(), error);
            QCOMPARE(e.line(), 1);
        }
    }

    // The report lists every occurrence after an id's first, in document order: a, b, a, a, c, b
    // gives a, a, b. With four x and four y the report stops at five entries; ids that differ only
    // in case are distinct.
    void repeatedIDs_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("order of later occurrences") << QStringList{"a", "b", "a", "a", "c", "b"} << QStringList{"a", "a", "b"};
        QTest::newRow("seven repeats give five") << QStringList{"x", "x", "x", "x", "y", "y", "y", "y"}
                                                 << QStringList{"x", "x", "x", "y", "y"};
        QTest::newRow("case matters") << QStringList{"a", "A"} << QStringList{};
    }
    void repeatedIDs()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, reported);
        // A successful decode is correct only when no repeats are expected; otherwise the error
        // must list them and name them in its description, joined by commas and ending with a full
        // stop.
        try {
            const ConversionCatalog catalog = CatalogStore::decoded(catalogWithIDs(ids));
            QVERIFY(reported.isEmpty());
            QCOMPARE(catalog.conversions.size(), ids.size());
        } catch (const CatalogError &e) {
            QCOMPARE(e.kind(), CatalogError::Case::duplicateIDs);
            QCOMPARE(e.ids(), reported);
            QCOMPARE(e.errorDescription(),
                     QStringLiteral("conversions.json contains duplicate conversion IDs: ") + reported.join(", ") + ".");
        }
    }

    void standardLocationsFollowTheApplicationLayout()
    {
        const ResourceLocations locations = ResourceLocations::standard();
        const QString binary = QStringLiteral(VELMORA_BINARY_DIR);
        // Paths are canonicalised on both sides so that symbolic links and relative parts do not
        // affect the comparison.
        QCOMPARE(QFileInfo(locations.mainBundleFolder).canonicalFilePath(), QFileInfo(binary + "/bin").canonicalFilePath());
        QVERIFY(locations.mainResourcesFolder);
        QCOMPARE(QFileInfo(*locations.mainResourcesFolder).canonicalFilePath(),
                 QFileInfo(binary + "/share/velmora").canonicalFilePath());
        QVERIFY(locations.codeResourcesFolder);
        QCOMPARE(QFileInfo(*locations.codeResourcesFolder).canonicalFilePath(),
                 QFileInfo(binary + "/share/velmora").canonicalFilePath());
    }

    // The rows fix the search order: a file directly in the resources folder comes first, then the
    // bundle inside the resources folder, including its nested Contents/Resources layout, and last
    // the bundle beside the executable. A file loose in bin or under another name is not found.
    void resourceLookupOrder_data()
    {
        QTest::addColumn<QStringList>("files");  // relative to the temporary root, in any order
        QTest::addColumn<QString>("expected");
        const QString bundle = QStringLiteral("share/velmora/Velmora_Velmora.bundle");
        QTest::newRow("own resources first") << QStringList{"share/velmora/conversions.json", bundle + "/conversions.json"}
                                             << "share/velmora/conversions.json";
        QTest::newRow("bundle in resources") << QStringList{bundle + "/conversions.json", "bin/Velmora_Velmora.bundle/conversions.json"}
                                             << bundle + "/conversions.json";
        QTest::newRow("nested bundle layout") << QStringList{bundle + "/Contents/Resources/conversions.json"}
                                              << bundle + "/Contents/Resources/conversions.json";
        QTest::newRow("bundle beside the executable") << QStringList{"bin/Velmora_Velmora.bundle/conversions.json"}
                                                      << "bin/Velmora_Velmora.bundle/conversions.json";
        QTest::newRow("nothing") << QStringList{"share/velmora/other.json", "bin/conversions.json"} << QString();
    }
    void resourceLookupOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // Only the file's presence matters to the lookup, so the contents are a bare empty object.
        for (const QString &file : files)
            writeFile(root.filePath(file), "{}");
        // Creates bin even in rows that put nothing there.
        QDir(root.path()).mkpath("bin");
        // The entries give the resources folder, the executable's folder and no code resources
        // folder.
        const ResourceLocations locations{root.filePath("share/velmora"), root.filePath("bin"), std::nullopt};
        const auto found = CatalogStore::bundledResourceURL("conversions", "json", locations);
        if (expected.isEmpty())
            QVERIFY(!found);
        else
            QCOMPARE(QDir::cleanPath(found.value_or(QString())), root.filePath(expected));
    }

    void loadFindsCatalogOrReportsItMissing()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("bin");
        // With no resources folder and nothing under bin or lib/share, loading throws
        // missingResource.
        const ResourceLocations locations{std::nullopt, root.filePath("bin"), root.filePath("lib/share")};
        try {
            CatalogStore::load(locations);
            QFAIL("loaded without a catalog");
        } catch (const CatalogError &e) {
            QCOMPARE(e.kind(), CatalogError::Case::missingResource);
            QCOMPARE(errorMessage(e), QStringLiteral("conversions.json could not be found in the application bundle."));
        }

        // Only the code's own resource bundle has it: found through the module bundle.
        writeFile(root.filePath("lib/share/Velmora_Velmora.bundle/conversions.json"), validCatalog.toUtf8());
        QCOMPARE(CatalogStore::load(locations).conversions.size(), 2);

        // Among the application's own resources, with no bundle at all.
        QTemporaryDir plain;
        // A second tree, with the catalog only in the application's resources and no code
        // resources folder.
        writeFile(plain.filePath("share/velmora/conversions.json"), catalogWithIDs({"one"}));
        const ResourceLocations own{plain.filePath("share/velmora"), plain.filePath("bin"), std::nullopt};
        QCOMPARE(CatalogStore::load(own).conversions.size(), 1);
    }

    void loadPassesReadAndDecodeErrorsThrough()
    {
        QTemporaryDir root;
        const ResourceLocations locations{root.filePath("share/velmora"), root.filePath("bin"), std::nullopt};
        QDir(root.path()).mkpath("share/velmora/conversions.json");  // a folder cannot be read as a file
        // The read failure propagates as a PlatformError, not as a catalog error.
        QVERIFY_THROWS_EXCEPTION(PlatformError, CatalogStore::load(locations));

        // The folder has to go before a file can be written at the same path.
        QDir(root.filePath("share/velmora/conversions.json")).removeRecursively();
        writeFile(root.filePath("share/velmora/conversions.json"), catalogWithIDs({"a", "a"}));
        // Duplicate ids raise CatalogError and a metadata object missing its keys raises
        // CatalogDecodingError, so load keeps the two error types apart.
        QVERIFY_THROWS_EXCEPTION(CatalogError, CatalogStore::load(locations));
        writeFile(root.filePath("share/velmora/conversions.json"), "{\"metadata\": {}}");
        QVERIFY_THROWS_EXCEPTION(CatalogDecodingError, CatalogStore::load(locations));
    }

    void legalNotices_data()
    {
        // A null array means that file is not written; QByteArray("") is not null and writes an
        // empty file.
        QTest::addColumn<QByteArray>("own");     // absent when null
        QTest::addColumn<QByteArray>("bundled"); // absent when null
        QTest::addColumn<QString>("expected");
        // The lone 0xe9 byte makes the text invalid UTF-8.
        const QByteArray invalid("caf\xe9 notice");
        const QString fallback = QStringLiteral("Legal notices could not be loaded.");
        // The own copy wins over the bundled one and is returned as is, without trimming. An own
        // copy that is absent or not UTF-8 falls back to the bundle, and with neither usable the
        // fixed fallback text is returned.
        QTest::newRow("own text, untrimmed") << QByteArray("  Qt ©\n\n") << QByteArray("other") << "  Qt ©\n\n";
        QTest::newRow("bundle when own missing") << QByteArray() << QByteArray("bundled") << "bundled";
        QTest::newRow("bundle when own not UTF-8") << invalid << QByteArray("bundled") << "bundled";
        QTest::newRow("not UTF-8 in both") << invalid << invalid << fallback;
        QTest::newRow("neither") << QByteArray() << QByteArray() << fallback;
        // An empty own file is a valid, empty text and is returned instead of the bundle's.
        QTest::newRow("empty file is a text") << QByteArray("") << QByteArray("bundled") << "";
    }
    void legalNotices()
    {
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, bundled);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QDir(root.path()).mkpath("share/velmora");
        if (!own.isNull())
            writeFile(root.filePath("share/velmora/LegalNotices.txt"), own);
        // Reached only through the module bundle: it sits beside the code's resources.
        if (!bundled.isNull())
            writeFile(root.filePath("code/Velmora_Velmora.bundle/LegalNotices.txt"), bundled);
        // The code resources folder is root/code, so the bundle copy lies at
        // code/Velmora_Velmora.bundle.
        const ResourceLocations locations{root.filePath("share/velmora"), root.filePath("bin"), root.filePath("code")};
        QCOMPARE(LegalNoticeStore::load(locations), expected);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCatalogStore)
#include "tst_catalogstore.moc"
