// Step vocabulary, format tables, the tool registry and failure messages.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/EngineTool.h"
#include "core/FormatSets.h"

#include <QTest>

// Each private slot runs as one test; a slot whose name ends in _data fills a row table that Qt
// Test feeds, row by row, to the slot of the same name without the suffix.
class TestVocabulary : public QObject {
    Q_OBJECT

private slots:
    // Alias pairs appear in both orders to show the check is symmetric, and two identical strings
    // with no alias entry still count as the same format.
    void sameFormat_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("jpg jpeg") << "jpg" << "jpeg" << true;
        QTest::newRow("jpeg jpg") << "jpeg" << "jpg" << true;
        QTest::newRow("mpeg mpg") << "mpeg" << "mpg" << true;
        QTest::newRow("md markdown") << "md" << "markdown" << true;
        QTest::newRow("tif tiff") << "tif" << "tiff" << true;
        QTest::newRow("aif aiff") << "aif" << "aiff" << true;
        QTest::newRow("htm html") << "htm" << "html" << true;
        // Matching is case-sensitive: upper-case JPG is not folded, so it is not an alias of jpeg.
        QTest::newRow("no case folding") << "JPG" << "jpeg" << false;
        QTest::newRow("jpg png") << "jpg" << "png" << false;
        QTest::newRow("unknown equal") << "x" << "x" << true;
    }
    void sameFormat()
    {
        // QFETCH reads the current row by column name and type, so these must match the addColumn
        // calls above.
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(ConversionEngine::sameFormat(a, b), same);
    }

    // Three requirements name two tools; only the first one given for tar survives, so two remain
    // and the kept tar entry is the one with reason "first", still in first place.
    void stepPlanKeepsFirstRequirementPerTool()
    {
        const StepPlan plan(StepRunner::comicRepack(QStringLiteral("tar"), QStringLiteral("zip")),
                            {{QStringLiteral("tar"), QStringLiteral("first")},
                             {QStringLiteral("zip"), QStringLiteral("pack")},
                             {QStringLiteral("tar"), QStringLiteral("second")}});
        QCOMPARE(plan.requirements().size(), 2);
        QCOMPARE(plan.requirements()[0].reason, QStringLiteral("first"));
        QVERIFY(StepPlan(StepRunner::simple(StepRunner::Kind::copy), {}).requirements().isEmpty());
    }

    // Exact table sizes pin the tables, so adding or dropping any entry fails here until these
    // counts are updated.
    void formatTableSizesAndDerivedTables()
    {
        QCOMPARE(FormatSets::audio().size(), 18);
        QCOMPARE(FormatSets::video().size(), 19);
        QCOMPARE(FormatSets::image().size(), 26);
        QCOMPARE(FormatSets::sipsReadable().size(), 25);
        QCOMPARE(FormatSets::officeInputs().size(), 25);
        // Converting to QSet makes these comparisons ignore order; the unreadable set must equal
        // camera raw formats plus the refused ones, and the unwritable set must hold every refused
        // one.
        QCOMPARE(QSet<QString>(FormatSets::magickRefusedHere()), (QSet<QString>{"avif", "eps", "heic", "pdf"}));
        QCOMPARE(QSet<QString>(FormatSets::magickUnreadable()),
                 QSet<QString>(FormatSets::cameraRaw()) | QSet<QString>(FormatSets::magickRefusedHere()));
        QVERIFY(QSet<QString>(FormatSets::magickUnwritable()).contains(QSet<QString>(FormatSets::magickRefusedHere())));
        QCOMPARE(FormatSets::renderPDFReadable(), FormatSets::textutilReadable());
        QCOMPARE(FormatSets::pandocReaders().size(), 44);
        QCOMPARE(FormatSets::pandocWriters().size(), 53);
        // The same extension maps to different pandoc names for reading and for writing, so the
        // two maps can't be merged.
        QCOMPARE(FormatSets::pandocReaders().value("txt"), QStringLiteral("markdown"));
        QCOMPARE(FormatSets::pandocWriters().value("txt"), QStringLiteral("plain"));
        QCOMPARE(FormatSets::knownFailingPairs().size(), 16);
        // Pair keys are the exact text "from>to" with no alias folding: raw>tiff is listed while
        // raw>tif is not.
        QVERIFY(FormatSets::knownFailingPairs().contains("raw>tiff"));
        QVERIFY(!FormatSets::knownFailingPairs().contains("raw>tif"));
        QVERIFY(FormatSets::afconvertWritable().contains("aif"));
        // aif is writable through afconvert even though the audio table does not list it.
        QVERIFY(!FormatSets::audio().contains("aif"));
        QCOMPARE(FormatSets::afconvertWritable().value("sd2").fileType, QStringLiteral("Sd2f"));
    }

    // The registry order is fixed: thirteen tools from ffmpeg to tar, seven of them system tools
    // and ffmpeg not among them.
    void registry()
    {
        const auto &tools = EngineTool::definitions();
        QCOMPARE(tools.size(), 13);
        QCOMPARE(tools.first().id, QStringLiteral("ffmpeg"));
        QCOMPARE(tools.last().id, QStringLiteral("tar"));
        QCOMPARE(EngineTool::systemToolIDs().size(), 7);
        QVERIFY(!EngineTool::systemToolIDs().contains("ffmpeg"));
        QCOMPARE(EngineTool::lookup("soffice").name, QStringLiteral("LibreOffice"));
        const EngineTool msg = EngineTool::lookup("msgconvert");
        QCOMPARE(msg.installCommand, msg.repairCommand);
        QVERIFY(msg.healthArguments);
        // An unknown id still yields a tool: its name is the id itself and the other fields get
        // generic placeholder text, with no system flag, no health arguments and no website.
        const EngineTool fallback = EngineTool::lookup("osascript");
        QCOMPARE(fallback.name, QStringLiteral("osascript"));
        QCOMPARE(fallback.purpose, QStringLiteral("External conversion helper"));
        QCOMPARE(fallback.licenseName, QStringLiteral("Unknown"));
        QCOMPARE(fallback.distributionNote, QStringLiteral("Review before bundling."));
        QVERIFY(!fallback.isSystemTool && !fallback.healthArguments && fallback.websiteURL.isEmpty());
        // Lookup is case-sensitive, so FFMPEG falls through to the placeholder record named after
        // the query.
        QCOMPARE(EngineTool::lookup("FFMPEG").name, QStringLiteral("FFMPEG"));
        // Both ids join their two parts with a hyphen, e.g. tool zip and reason "CBZ packing" give
        // "zip-CBZ packing".
        QCOMPARE((ConversionToolRequirement{EngineTool::lookup("zip"), "CBZ packing"}.id()), QStringLiteral("zip-CBZ packing"));
        QCOMPARE((UnsupportedConversionStep{"raw", "png"}.id()), QStringLiteral("raw-png"));
    }

    void failureMessages_data()
    {
        // Each row holds only an index and the expected text; the failure it checks sits at the
        // same index in the list inside failureMessages, so the two lists must stay in the same
        // order.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        const QStringList messages = {
            "Pandoc is not installed. Install it from Engine Setup or set its path in Preferences.",
            "ImageMagick is installed but does not start (Library not loaded). Open Engine Setup and press Repair.",
            "Velmora cannot convert AUDIO to OGG on this Mac.",
            "zip failed: bad",
            "FFmpeg did not finish in time and was stopped.",
            "The conversion finished but did not create out.gif.",
            "No readable page images were found in book.cbz.",
            "doc.pdf could not be opened as a PDF.",
            "No text could be found in scan.pdf, not even with text recognition.",
            "clip.mp4 has no audio track.",
            "The document could not be laid out as a PDF: oops",
            "The email file could not be read.",
            "Conversion cancelled.",
        };
        for (int i = 0; i < messages.size(); ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i << messages[i];
    }
    void failureMessages()
    {
        QFETCH(int, index);
        QFETCH(QString, message);
        // The inputs show the formatting rules: paths are cut to the file name (out.gif), formats
        // are upper-cased, a tool id becomes its display name (pandoc gives Pandoc) and
        // broken-tool details go in parentheses.
        const QList<ConversionFailure> failures = {
            ConversionFailure::missingTool("pandoc", "Install it from Engine Setup or set its path in Preferences."),
            ConversionFailure::brokenTool("magick", "Library not loaded"),
            ConversionFailure::unsupportedStep("audio", "ogg"),
            ConversionFailure::commandFailed("zip", "bad"),
            ConversionFailure::timedOut("FFmpeg"),
            ConversionFailure::missingOutput("/tmp/some/folder/out.gif"),
            ConversionFailure::noComicPages("/a/book.cbz"),
            ConversionFailure::unreadablePDF("/a/doc.pdf"),
            ConversionFailure::noText("/a/scan.pdf"),
            ConversionFailure::noAudio("/a/clip.mp4"),
            ConversionFailure::renderFailed("oops"),
            ConversionFailure::invalidEmail(),
            ConversionFailure::cancelled(),
        };
        // what() must give the same text as errorDescription once read back as UTF-8.
        QCOMPARE(failures[index].errorDescription(), message);
        QCOMPARE(QString::fromUtf8(failures[index].what()), message);
    }
};

// Generates a main that runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
