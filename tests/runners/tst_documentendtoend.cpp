// pandoc, msgconvert and the comic archive steps end to end, results read
// back with unzip, bsdtar and the e-mail text.
#include "HollowPackages.h"
#include "OutlookMessageFixture.h"
#include "RunnerFixtures.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/engines/EngineRunners.h"
#include "platform/documents/DocumentImages.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/ZipArchive.h"
#include "platform/documents/ZipWriter.h"
#include "support/FailureCapture.h"
#include "support/ProgramTheme.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

using namespace ConversionEngine;

namespace {

// Passes "comic" as the third argument of directConversion(), so each repack, cover and
// hostile-archive test hands convert() the same kind of conversion.
Conversion conversion(const QString &from, const QString &to)
{
    return directConversion(from, to, "comic");
}

// One ustar member: type '0' file, '2' symbolic link.
QByteArray tarMember(const QByteArray &name, char type, const QByteArray &data, const QByteArray &link = {})
{
    // Lays out a ustar header in a zeroed 512-byte block: name at 0, mode at 100, owner and group
    // at 108 and 116, size at 124, time at 136, checksum at 148, type at 156, link target at 157
    // and the magic at 257. `name` and `link` must fit the 100-byte fields they are written into.
    QByteArray header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    // The size is written in octal, as eleven digits, and only for a file member. Links get zero.
    // A 700-byte file gives 1274 octal, written as "00000001274".
    header.replace(124, 11, QByteArray::number(type == '0' ? data.size() : 0, 8).rightJustified(11, '0'));
    header.replace(136, 11, "00000000000");
    // Under ustar, the checksum is summed while its own eight bytes are spaces. That is why they
    // are blanked before the loop.
    header.replace(148, 8, "        ");
    header[156] = type;
    header.replace(157, link.size(), link);
    header.replace(257, 6, QByteArray("ustar\0", 6));
    header.replace(263, 2, "00");
    // Each byte is taken as unsigned, so bytes above 127 in a name or link add their full value
    // rather than a negative one.
    unsigned sum = 0;
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    // The sum goes in as six octal digits and a NUL. The eighth byte stays a space, which is the
    // form tar tools expect.
    header.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    QByteArray member = header;
    if (type == '0') {
        member += data;
        // Pads the data to a whole number of 512-byte blocks. For 700 bytes, 700 % 512 = 188, so
        // 324 zero bytes follow. For exactly 512 bytes, (512 - 0) % 512 adds none.
        member += QByteArray((512 - data.size() % 512) % 512, '\0');
    }
    return member;
}

} // namespace

// Runs pandoc, msgconvert and the comic archive steps on files under a private temporary root. The
// results are read back with unzip, bsdtar, the document readers or plain file reads, and most
// tests also check that the source file's digest is unchanged.
class TestDocumentEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // The folder TMPDIR points at from initTestCase onward. cleanup() requires it to be empty
    // after every test row.
    QString m_temp;
    // The tools handed to convert() for comic archives. Tests take "unar" out to force the tar
    // route, and add "sips" for a cover.
    const QSet<QString> m_comicTools{"unar", "tar", "zip"};

    // Creates any missing parent folders first. The running test fails if the file cannot be
    // opened or is not written in full.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    // Writes an 8×8 picture of one colour. QImage::save picks the format from the path's suffix,
    // so ".jpg" and ".png" both work.
    static void writeImage(const QString &path, Qt::GlobalColor colour)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path));
    }

    // A comic folder: pages out of natural order, a Mac resource fork and metadata.
    QString makeComicFolder(const QString &name)
    {
        // The pages are named 10, 2 and 1, so that plain string order (page10 before page2)
        // differs from the natural order the page list must produce.
        const QString folder = m_root.filePath(name);
        writeImage(folder + "/Comic/page10.jpg", Qt::blue);
        writeImage(folder + "/Comic/page2.jpg", Qt::green);
        writeImage(folder + "/Comic/page1.jpg", Qt::red);
        writeFile(folder + "/__MACOSX/Comic/._page1.jpg", "fork");
        writeFile(folder + "/ComicInfo.xml", "<ComicInfo/>");
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Every later file lives under m_root, which is removed with the test object.
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        // Programs started by the tests inherit TMPDIR, so their temporary files land in m_temp,
        // where cleanup() can see any left behind.
        qputenv("TMPDIR", QFile::encodeName(m_temp));
    }

    // Runs after every test function and every data row. Anything a step left in the temporary
    // folder fails the test that left it.
    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Markdown with a local and a remote image: the local one is embedded,
    // the remote server is never contacted. HTML embedding cannot leave the
    // remote image out, so that conversion fails instead of fetching it.
    void pandoc_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("docx") << "docx";
        QTest::newRow("html") << "html";
    }
    void pandoc()
    {
        QFETCH(QString, to);
        // A local listener that pandoc must never reach. A connection to it would still be pending
        // at the end of the test.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString folder = m_root.filePath("doc");
        writeImage(folder + "/red.png", Qt::red);
        const QString input = folder + "/notes.md";
        QString markdown = QStringLiteral("# Notes\n\nThe zebra count rose.\n\n![local](red.png)\n");
        // Only the DOCX row gets the remote image in its main document. HTML embedding would fail
        // on it, so that case is tried on its own file below.
        if (to == "docx")
            markdown += QStringLiteral("\n![remote](http://127.0.0.1:%1/x.png)\n").arg(server.serverPort());
        writeFile(input, markdown.toUtf8());
        const QByteArray before = fileDigest(input);
        const QString output = folder + "/notes." + to;
        auto recorder = std::make_shared<StepRecorder>();
        // Exactly one step line must be recorded for the conversion.
        runPandoc("md", to, input, output, recordingContext(recorder));
        QCOMPARE(recorder->lines.size(), 1);
        if (to == "html") {
            const QString remote = folder + "/remote.md";
            writeFile(remote, QStringLiteral("![remote](http://127.0.0.1:%1/x.png)\n").arg(server.serverPort()).toUtf8());
            // Converting the remote-image file to HTML must throw ConversionFailure rather than
            // fetch the picture.
            QVERIFY_THROWS_EXCEPTION(ConversionFailure, runPandoc("md", "html", remote, folder + "/remote.html", StepContext{}));
        }
        QVERIFY(recorder->lines.first().startsWith("pandoc --from markdown --to " + to));
        if (to == "docx") {
            // Reads the body part out of the package. A "word/media/" entry in the listing shows
            // that the local picture was embedded.
            QVERIFY(programOutput("unzip", {"-p", output, "word/document.xml"}).contains("zebra count rose"));
            QVERIFY(programOutput("unzip", {"-l", output}).contains("word/media/"));
        } else {
            QFile html(output);
            QVERIFY(html.open(QIODevice::ReadOnly));
            const QByteArray text = html.readAll();
            QVERIFY(text.contains("zebra count rose"));
            // The local picture appears inline as a base64 data URL.
            QVERIFY(text.contains("data:image/png;base64,"));
        }
        // Gives the event loop time to accept a late connection before asking whether any is
        // pending.
        QTest::qWait(100);
        QVERIFY(!server.hasPendingConnections());
        // The source markdown must be byte-for-byte what was written.
        QCOMPARE(fileDigest(input), before);
    }

    // A picture pandoc writes into a .docx from an SVG is read back by the
    // document readers: the drawing, which the blip holds only in its
    // extension when there is no bitmap beside it.
    void pandocDrawingIsReadBack()
    {
        const QString folder = m_root.filePath("drawing");
        // A 40×40 square filled with pure blue. The check at the end compares its centre pixel
        // with Qt::blue.
        writeFile(folder + "/square.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                                          "<rect width=\"40\" height=\"40\" fill=\"#0000ff\"/></svg>");
        writeFile(folder + "/square.md", "![](square.svg)\n");
        const QString docx = folder + "/square.docx";
        int exitCode = -1;
        // pandoc is called directly here. --resource-path lets it find square.svg beside the
        // markdown.
        const QString said = programOutput("pandoc", {"--resource-path", folder, folder + "/square.md", "-o", docx}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(said));
        // "svgBlip" in the body shows that the picture went in as an SVG.
        QVERIFY(programOutput("unzip", {"-p", docx, "word/document.xml"}).contains("svgBlip"));
        QString error;
        const std::unique_ptr<QTextDocument> document = DocumentReaders::read(docx, "docx", &error);
        QVERIFY2(document, qPrintable(error));
        QImage picture;
        // Walks every fragment of every block. If several image fragments exist, the last one
        // found is the picture checked.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    picture = DocumentImages::find(*document, it.fragment().charFormat().toImageFormat().name());
        QVERIFY(!picture.isNull());
        // The centre pixel, 20,20 for a 40×40 image, must be the square's blue.
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::blue));
    }

    // A table of tab-separated values reaches pandoc whatever its version:
    // cells with commas, quotes, non-ASCII letters and empty cells keep
    // their place, and Windows line ends are not part of a cell.
    void tabSeparatedTable()
    {
        const QString folder = m_root.filePath("table");
        const QString input = folder + "/stock.tsv";
        // A header row, a cell with quotes and a comma, and a row with non-ASCII letters (in
        // UTF-8) and an empty last cell. Every line ends in CR LF.
        writeFile(input, "name\tnote\r\napples\tsay \"hi\", then\r\nGr\xc3\xbc\xc3\x9f" "e\t\r\n");
        const QByteArray before = fileDigest(input);
        const QString output = folder + "/stock.html";
        auto recorder = std::make_shared<StepRecorder>();
        runPandoc("tsv", "html", input, output, recordingContext(recorder));
        QFile html(output);
        QVERIFY(html.open(QIODevice::ReadOnly));
        // simplified() turns the newlines between cells into single spaces, which lets the checks
        // below match whole rows.
        const QString page = QString::fromUtf8(html.readAll()).simplified();
        QVERIFY2(page.contains(QStringLiteral("<th>name</th> <th>note</th>")), qPrintable(page));
        // If a CR were left in a cell, simplified() would turn it into a space before "</td>", and
        // this row would no longer match.
        QVERIFY(page.contains(QStringLiteral("<td>apples</td> <td>say &quot;hi&quot;, then</td>")));
        // An empty cell must come out as "<td></td>" and keep its column.
        QVERIFY(page.contains(QStringLiteral("<td>Gr\u00fc\u00dfe</td> <td></td>")));
        QCOMPARE(fileDigest(input), before);
    }

    // A DOCX, ODT or EPUB of a few hundred kilobytes whose text takes 72 MiB
    // unpacked, more than 100 times its size and the 64 MiB any archive may
    // take, is refused before pandoc (whose readers unpack a document's parts
    // whole) starts, naming the limit. Short ones convert.
    void oversizedPackageIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("unpacked");
        QTest::addColumn<bool>("refused");
        for (const QString format : {"docx", "odt", "epub"}) {
            // 72 << 20 is 75,497,472 bytes unpacked, above the 64 MiB limit. 10 << 10 is 10,240
            // bytes, far under it.
            QTest::newRow(qPrintable(format + ", 72 MiB")) << format << (qint64(72) << 20) << true;
            QTest::newRow(qPrintable(format + ", 10 KiB")) << format << qint64(10 << 10) << false;
        }
    }
    void oversizedPackageIsRefused()
    {
        QFETCH(QString, format);
        QFETCH(qint64, unpacked);
        QFETCH(bool, refused);
        const QString input = m_root.filePath("hollow/hollow." + format);
        writeFile(input, HollowPackages::package(format, unpacked));
        // The package must be under a hundredth of 64 MiB, about 655 KiB, so that the refusal also
        // meets the 100-times condition the message names.
        QVERIFY(QFileInfo(input).size() * 100 < qint64(64) << 20);
        const QString output = m_root.filePath("hollow/hollow.md");
        // Removes any output from an earlier row, so the existence checks below reflect this row
        // only.
        QFile::remove(output);
        auto recorder = std::make_shared<StepRecorder>();
        // failureOf gives the ConversionFailure the call threw, or an empty result when it
        // returned normally.
        const auto failure = failureOf([&] { runPandoc(format, "md", input, output, recordingContext(recorder)); });
        if (!refused) {
            QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
            // The short package converts, and its text must reach the markdown.
            QVERIFY(readFile(output).contains("All work and no play."));
            return;
        }
        QVERIFY2(failure, "the document was converted");
        QCOMPARE(failure->kind(), ConversionFailure::Case::documentTooLarge);
        // The limit is formatted with the system locale, the same way the message is expected to
        // format it, so the comparison holds in any locale.
        QCOMPARE(failure->errorDescription(),
                 "“hollow." + format + "” was not converted: its content would take more than "
                     + QLocale::system().formattedDataSize(qint64(64) << 20, 1, QLocale::DataSizeTraditionalFormat)
                     + " once unpacked, over 100 times the document's own size, which is more than Pandoc is "
                       "given to read.");
        // No recorded step means the refusal came before pandoc was started.
        QVERIFY2(recorder->lines.isEmpty(), qPrintable(recorder->lines.join('\n')));
        QVERIFY(!QFileInfo::exists(output));
    }

    // pandoc 2.17 skips what an OpenDocument section holds: the middle
    // heading and paragraph, wrapped in a section, still reach every output,
    // in place; the user's document is not changed.
    void odtSectionsKeepTheirContent_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("markdown") << "md";
        QTest::newRow("html") << "html";
    }
    void odtSectionsKeepTheirContent()
    {
        QFETCH(QString, to);
        const QString folder = m_root.filePath("sections");
        const QString markdown = folder + "/plain.md";
        writeFile(markdown, "# Opening\n\nFirst words.\n\n# Middle\n\nMiddle words.\n\n# Closing\n\nLast words.\n");
        const QString plain = folder + "/plain.odt";
        // Builds a plain ODT with pandoc. Its content.xml is then edited to wrap the middle
        // heading and paragraph in a section.
        runPandoc("md", "odt", markdown, plain, StepContext{});

        ZipArchive archive;
        QVERIFY(archive.open(readFile(plain), nullptr));
        QByteArray content = archive.read("content.xml").value_or(QByteArray());
        // "Middle<" matches the heading's own text, not "Middle words.". The last "<text:h" before
        // it is that heading's opening tag.
        const qsizetype start = content.lastIndexOf("<text:h", content.indexOf("Middle<"));
        // The 9 added is the length of "</text:p>", so `end` points just past the middle
        // paragraph.
        const qsizetype end = content.indexOf("</text:p>", content.indexOf("Middle words.")) + 9;
        QVERIFY(start > 0 && end > start);
        // The closing tag is inserted first. Inserting at `start` first would shift the text and
        // leave `end` pointing at the wrong place.
        content.insert(end, "</text:section>");
        content.insert(start, "<text:section text:style-name=\"Sect1\" text:name=\"Section1\">");
        ZipWriter writer;
        // The mimetype part goes in first, as an OpenDocument package needs. Every other part is
        // copied unchanged, except content.xml, which is replaced with the edited one.
        writer.add("mimetype", archive.read("mimetype").value_or(QByteArray()), true);
        for (const QString &name : archive.names())
            if (name != "mimetype")
                writer.add(name, name == "content.xml" ? content : archive.read(name).value_or(QByteArray()));
        const QString input = folder + "/sections.odt";
        writeFile(input, writer.finish());
        const QByteArray before = fileDigest(input);

        const QString output = folder + "/sections." + to;
        runPandoc("odt", to, input, output, StepContext{});
        const QString text = QString::fromUtf8(readFile(output));
        // Each piece is searched for from where the last one was found. They must therefore appear
        // in this order.
        qsizetype at = 0;
        for (const char *piece : {"First words.", "Middle", "Middle words.", "Closing", "Last words."}) {
            at = text.indexOf(QLatin1String(piece), at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1 missing or out of place in: %2").arg(piece, text)));
        }
        QCOMPARE(fileDigest(input), before);
    }

    // An RTF of eight notes as pandoc writes it (every third note has a
    // second paragraph), at `folder`/notes.rtf.
    static QString writeRtfWithNotes(const QString &folder)
    {
        // Builds "Start word1[^1] … word8[^8]." followed by the note definitions. Notes 3 and 6
        // get a blank line and a four-space-indented paragraph, which markdown reads as the note's
        // second paragraph.
        QByteArray markdown = "Start";
        QByteArray notes;
        for (int n = 1; n <= 8; ++n) {
            markdown += " word" + QByteArray::number(n) + "[^" + QByteArray::number(n) + "]";
            notes += "[^" + QByteArray::number(n) + "]: Note number " + QByteArray::number(n) + ".\n";
            if (n % 3 == 0)
                notes += "\n    Its paragraph two of note " + QByteArray::number(n) + ".\n\n";
        }
        writeFile(folder + "/notes.md", markdown + ".\n\n" + notes);
        const QString rtf = folder + "/notes.rtf";
        // The RTF is pandoc's own output, so the reading tests see notes exactly as pandoc writes
        // them.
        runPandoc("md", "rtf", folder + "/notes.md", rtf, StepContext{});
        return rtf;
    }

    // pandoc writes each note as an ignorable destination with a group per
    // paragraph: all eight notes, those of several paragraphs too, are read
    // back after the body.
    void rtfNotesWrittenByPandoc()
    {
        const QString rtf = writeRtfWithNotes(m_root.filePath("rtfnotes"));
        QString error;
        const std::unique_ptr<QTextDocument> doc = DocumentReaders::read(rtf, "rtf", &error);
        QVERIFY2(doc, qPrintable(error));
        const QString text = doc->toPlainText();
        // Searching starts at word8, the body's last word. Every note must therefore be found
        // after the whole body.
        qsizetype at = text.indexOf(QStringLiteral("word8"));
        QVERIFY(at > 0);
        for (int n = 1; n <= 8; ++n) {
            // The position keeps advancing, so notes 1 to 8 must come in order. Second paragraphs
            // are only checked for presence.
            at = text.indexOf(QStringLiteral("Note number %1.").arg(n), at);
            QVERIFY2(at > 0, qPrintable(QStringLiteral("note %1 missing in: %2").arg(n).arg(text)));
            if (n % 3 == 0)
                QVERIFY(text.contains(QStringLiteral("Its paragraph two of note %1.").arg(n)));
        }
    }

    // The engines that take an RTF to these targets lose its notes when they
    // read it themselves: every note's text still reaches the result, and the
    // source is left as it was.
    void rtfNotesReachEngineResults_data()
    {
        QTest::addColumn<QString>("to");
        // An empty stem leaves the RTF as notes.rtf. A stem renames it before converting.
        QTest::addColumn<QString>("stem"); // of the RTF's name; empty: as written
        for (const char *to : {"md", "rst", "org", "asciidoc", "epub", "txt"})
            QTest::newRow(to) << QString::fromLatin1(to) << QString();
        // A name of 255 bytes leaves the private copy no room for ".docx".
        QTest::newRow("md, long name") << "md" << QString(251, 'a');
        // 251 characters plus ".rtf" makes a 255-byte name. The same stem with ".docx" would need
        // 256.
        QTest::newRow("txt, long name") << "txt" << QString(251, 'a');
    }

    void rtfNotesReachEngineResults()
    {
        QFETCH(QString, to);
        QFETCH(QString, stem);
        // Long-name rows get "-long" added to the folder name, so they do not share a folder with
        // the plain md and txt rows.
        const QString folder = m_root.filePath(QStringLiteral("rtfnotes-%1%2").arg(to, stem.isEmpty() ? "" : "-long"));
        QString rtf = writeRtfWithNotes(folder);
        if (!stem.isEmpty()) {
            QVERIFY(QFile::rename(rtf, folder + "/" + stem + ".rtf"));
            rtf = folder + "/" + stem + ".rtf";
        }
        const QByteArray before = fileDigest(rtf);
        const QString output = folder + "/result." + to;
        try {
            // Plain text goes through LibreOffice. Every other target goes through pandoc.
            if (to == "txt")
                runLibreOffice("rtf", to, rtf, output, StepContext{});
            else
                runPandoc("rtf", to, rtf, output, StepContext{});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        } catch (const PlatformError &error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(fileDigest(rtf), before);

        QString text;
        // An EPUB's text is spread over its XHTML parts. All of them are joined, so a note is
        // found whichever part holds it.
        if (to == "epub") {
            ZipArchive epub;
            QString error;
            QVERIFY2(epub.open(readFile(output), &error), qPrintable(error));
            for (const QString &name : epub.names())
                if (name.endsWith(".xhtml"))
                    text += QString::fromUtf8(epub.read(name).value_or(QByteArray()));
        } else {
            text = QString::fromUtf8(readFile(output));
        }
        QVERIFY2(text.contains(QStringLiteral("word8")), qPrintable(text));
        for (int n = 1; n <= 8; ++n) {
            QVERIFY2(text.contains(QStringLiteral("Note number %1.").arg(n)),
                     qPrintable(QStringLiteral("note %1 missing in: %2").arg(n).arg(text)));
            if (n % 3 == 0)
                QVERIFY2(text.contains(QStringLiteral("Its paragraph two of note %1.").arg(n)), qPrintable(text));
        }
    }

    // An RTF with a note goes to pandoc another way than one without: apart
    // from the note, the results are the same, a heading without the bold
    // its style gives it, monospace runs as code and bold words as bold.
    void rtfNotesKeepFormatting_data()
    {
        QTest::addColumn<QString>("to");
        for (const char *to : {"md", "rst", "org", "asciidoc", "epub"})
            QTest::newRow(to) << QString::fromLatin1(to);
    }

    void rtfNotesKeepFormatting()
    {
        QFETCH(QString, to);
        // A heading style that is bold at 16 pt, a Courier run "make all", a bold "final", and a
        // NOTE placeholder where the note's mark goes.
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fmodern Courier New;}}\n"
                               "{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b\\fs32 heading 1;}}\n"
                               "{\\pard\\s1\\outlinelevel0\\b\\fs32 Quarterly report\\par}\n"
                               "{\\pard\\plain Run {\\f1 make all} before the {\\b final} step.\\par}\n"
                               "{\\pard\\plain See the noteNOTE.\\par}\n}\n";
        // A superscript automatic mark followed by the footnote destination, which repeats the
        // mark before the note's text.
        const QByteArray note = "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} The note.}";
        QHash<QString, QByteArrayList> lines;
        for (const QString &kind : {QStringLiteral("plain"), QStringLiteral("note")}) {
            const QString folder = m_root.filePath("rtfformat-" + to + '-' + kind);
            // Copies the template before replace(), which edits in place. The "plain" kind simply
            // drops the placeholder.
            writeFile(folder + "/report.rtf", QByteArray(rtf).replace("NOTE", kind == "note" ? note : QByteArray()));
            const QString output = folder + "/report." + to;
            runPandoc("rtf", to, folder + "/report.rtf", output, StepContext{});
            QByteArray text;
            if (to == "epub") {
                ZipArchive epub;
                QString error;
                QVERIFY2(epub.open(readFile(output), &error), qPrintable(error));
                for (const QString &name : epub.names())
                    if (name.endsWith(".xhtml") && name.contains("ch0"))
                        text += epub.read(name).value_or(QByteArray());
            } else {
                text = readFile(output);
            }
            QVERIFY2(text.contains("make all"), text.constData());
            // Blank lines are dropped, so differences in spacing between the two runs do not
            // count.
            for (const QByteArray &line : text.split('\n'))
                if (!line.trimmed().isEmpty())
                    lines[kind].append(line);
        }
        // Every line of the result without the note but the one that holds
        // its mark is in the result with it.
        const QByteArray withNote = lines["note"].join('\n');
        for (const QByteArray &line : lines["plain"])
            if (!line.contains("See the note"))
                QVERIFY2(lines["note"].contains(line), qPrintable("missing: " + line + "\nin:\n" + withNote));
        QVERIFY2(withNote.contains("The note."), withNote.constData());
        if (to == "md") {
            QByteArrayList bodyLines = lines["note"];
            bodyLines.removeAll("[^1]: The note.");
            // With the note definition and every "[^1]" removed, the markdown must match the plain
            // result exactly. For example, "See the note[^1]." becomes "See the note.".
            QCOMPARE(bodyLines.join('\n').replace("[^1]", ""), lines["plain"].join('\n'));
        }
    }

    void msgToEml()
    {
        const QString input = m_root.filePath("mail.msg");
        // The fixture writes a .msg with this subject and body. Both must come through into the
        // EML.
        QVERIFY(OutlookMessageFixture::write(input, "Quarterly zebra report", "Three zebras and five okapis."));
        const QByteArray before = fileDigest(input);
        const QString output = m_root.filePath("mail.eml");
        convertMSGToEML(input, output, StepContext{});
        QFile eml(output);
        QVERIFY(eml.open(QIODevice::ReadOnly));
        const QByteArray text = eml.readAll();
        // The text is checked as a header line, "Subject: …", not merely found somewhere in the
        // file.
        QVERIFY2(text.contains("Subject: Quarterly zebra report"), text.constData());
        QVERIFY(text.contains("Three zebras and five okapis."));
        QCOMPARE(fileDigest(input), before);
    }

    void comicPageOrder()
    {
        const QString folder = makeComicFolder("pages");
        // A hidden cover, a non-image file, two page-3 names that differ only in case, and
        // page0.jpg as a symbolic link. The expected list leaves out the hidden file, the text
        // file, the link and the __MACOSX fork.
        writeImage(folder + "/.cover.png", Qt::black);
        writeFile(folder + "/Comic/notes.txt", "x");
        writeImage(folder + "/Comic/PAGE3.JPG", Qt::gray);
        writeImage(folder + "/Comic/page3.jpg", Qt::gray);
        QVERIFY(QFile::link(folder + "/Comic/page1.jpg", folder + "/Comic/page0.jpg"));
        QStringList pages = comicPageImages(folder);
        for (QString &page : pages)
            page = page.mid(folder.size() + 1);
        // The two page-3 names tie on their number and then fall in byte order. 'P' sorts before
        // 'p', so PAGE3.JPG comes first.
        QCOMPARE(pages, (QStringList{"Comic/page1.jpg", "Comic/page2.jpg", "Comic/PAGE3.JPG", "Comic/page3.jpg", "Comic/page10.jpg"}));
        // A folder that does not exist gives an empty list rather than a failure.
        QCOMPARE(comicPageImages(m_root.filePath("missing")), QStringList());
    }

    // Names as an archive may choose them; the listing is never decoded, so
    // empty files serve.
    void naturalPageOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // U+0660 is a digit in another script. It must not be read as the number zero.
        const QString arabicZero = QString(QChar(0x0660));
        QTest::newRow("numbers by value") << QStringList{"p10.png", "p2.png", "p1.png"}
                                          << QStringList{"p1.png", "p2.png", "p10.png"};
        // All three names have the value 1. The bytes then decide, and '0' sorts before '1', so
        // "001" < "01" < "1".
        QTest::newRow("leading zeros tie by bytes") << QStringList{"1.png", "01.png", "001.png"}
                                                    << QStringList{"001.png", "01.png", "1.png"};
        QTest::newRow("digits of other scripts order as characters")
            << QStringList{arabicZero + ".png", "55.png"} << QStringList{"55.png", arabicZero + ".png"};
        // ASCII digits come before letters, and U+0660 comes after both, because it is compared as
        // a character.
        QTest::newRow("mixed scripts stay in one order")
            << QStringList{"a.png", arabicZero + ".png", "55.png"} << QStringList{"55.png", "a.png", arabicZero + ".png"};
    }
    void naturalPageOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // A fresh folder for each row, so that pages from other rows do not join the listing.
        QTemporaryDir folder;
        for (const QString &name : names)
            writeFile(folder.filePath(name), "");
        QStringList pages = comicPageImages(folder.path());
        for (QString &page : pages)
            page = page.mid(folder.path().size() + 1);
        QCOMPARE(pages, expected);
    }

    // An extraction folder whose own path holds "__MACOSX" still lists its pages.
    void macFolderAboveTheArchive()
    {
        // "__MACOSX" appears above the folder being listed. Only the path inside the folder may
        // decide whether a page is skipped.
        const QString folder = m_root.filePath("__MACOSX/extracted");
        writeImage(folder + "/001.png", Qt::red);
        QCOMPARE(comicPageImages(folder), QStringList{folder + "/001.png"});
    }

    // Folder and archive names full of shell syntax pack with zip like any
    // other name, and nothing in them runs.
    void zipPacksNamesAsTheyAre()
    {
        // If either name reached a shell, "touch ran" would create "ran" in m_root or in the page
        // folder. The last two checks look in both.
        const QString folder = m_root.filePath("pages $(touch ran) it's");
        writeImage(folder + "/001.png", Qt::red);
        const QString archive = m_root.filePath("it's `touch ran` \"a\".cbz");
        packArchive(folder, archive, "zip", StepContext{});
        int code = 0;
        const QString listing = programOutput("unzip", {"-l", archive}, &code);
        QVERIFY2(code == 0, qPrintable(listing));
        QVERIFY2(listing.contains("001.png"), qPrintable(listing));
        QVERIFY(!QFileInfo::exists(m_root.filePath("ran")));
        QVERIFY(!QFileInfo::exists(folder + "/ran"));
    }

    // An archive that stores read-only folders unpacks into folders their
    // owner can empty again, so that the temporary folder can be removed.
    void extractedFoldersStayRemovable()
    {
        const QString folder = m_root.filePath("locked");
        writeImage(folder + "/inner/001.png", Qt::red);
        const QString archive = m_root.filePath("locked.cbt");
        // Owner read and execute only. tar records these modes for the folders it packs.
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        QVERIFY(QFile::setPermissions(folder + "/inner", readOnly));
        QVERIFY(QFile::setPermissions(folder, readOnly));
        int code = 0;
        const QString log = programOutput("tar", {"-cf", archive, "-C", folder, "."}, &code);
        // Write permission is given back to the source folders, so that m_root can be removed
        // after the test.
        QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
        QFile::setPermissions(folder + "/inner", readOnly | QFileDevice::WriteOwner);
        QVERIFY2(code == 0, qPrintable(log));

        QTemporaryDir target;
        extractArchive(archive, target.path(), "tar", StepContext{});
        // After extraction, both the top folder and the inner folder must be writable by their
        // owner.
        for (const QString &path : {target.path(), target.filePath("inner")})
            QVERIFY2(QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner), qPrintable(path));
        QCOMPARE(comicPageImages(target.path()), QStringList{target.filePath("inner/001.png")});
    }

    void repackAndCover_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("withUnar");
        QTest::newRow("cbz to cbt") << "cbz" << "cbt" << true;
        QTest::newRow("cbt to cbz") << "cbt" << "cbz" << true;
        QTest::newRow("cbz to cbt with tar") << "cbz" << "cbt" << false;
        QTest::newRow("cbz cover") << "cbz" << "jpg" << true;
    }
    void repackAndCover()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, withUnar);
        const QString folder = makeComicFolder("book-" + from + to + (withUnar ? "" : "-tar"));
        // The archive name holds a space and an apostrophe, which the archive tools must take as
        // they are.
        const QString archive = m_root.filePath(QStringLiteral("book %1's.").arg(withUnar) + from);
        QFile::remove(archive);
        int code = 0;
        if (from == "cbz")
            programOutput("/bin/sh", {"-c", "cd \"$0\" && zip -qr \"$1\" .", folder, archive}, &code);
        else
            programOutput("bsdtar", {"-cf", archive, "-C", folder, "."}, &code);
        QCOMPARE(code, 0);
        const QByteArray before = fileDigest(archive);

        QSet<QString> tools = m_comicTools;
        if (!withUnar)
            tools.remove("unar");
        // A cover conversion needs "sips" in the tool set for planning, even though the first page
        // is already a JPEG.
        if (to == "jpg")
            tools.insert("sips"); // the planner's tool for a cover that is not a JPEG already
        const QString outputFolder = m_root.filePath("out");
        // convert() returns the path it wrote. The source archive's digest must be unchanged
        // afterwards.
        const QString output = convert(archive, conversion(from, to), outputFolder, tools, {}, {}, {});
        QCOMPARE(fileDigest(archive), before);
        if (to == "jpg") {
            // The cover is the first page in natural order, page1.jpg, and must be written byte
            // for byte as it is.
            QCOMPARE(fileDigest(output), fileDigest(folder + "/Comic/page1.jpg"));
            return;
        }
        // A CBZ is listed with unzip and a CBT with bsdtar. Each page and ComicInfo.xml must be in
        // the listing.
        const QString listing = to == "cbz" ? programOutput("unzip", {"-l", output}) : programOutput("bsdtar", {"-tf", output});
        for (const char *name : {"Comic/page1.jpg", "Comic/page2.jpg", "Comic/page10.jpg", "ComicInfo.xml"})
            QVERIFY2(listing.contains(name), qPrintable(listing));
    }

    // A hostile archive: a link to a file of the user's, a member climbing out
    // with "../", a folder link with a member behind it. Nothing lands outside
    // the extraction folder and the new comic holds no link and no copy of the
    // user's file.
    void hostileArchive_data()
    {
        QTest::addColumn<bool>("withUnar");
        QTest::newRow("unar") << true;
        QTest::newRow("tar") << false;
    }
    void hostileArchive()
    {
        QFETCH(bool, withUnar);
        // Each row gets its own canary folder, so the results of the unar and tar rows cannot mix.
        const QString canaryFolder = m_root.filePath(QStringLiteral("private%1").arg(withUnar));
        const QString canary = canaryFolder + "/secret.jpg";
        writeFile(canary, "SECRET-CANARY");
        QImage page(4, 4, QImage::Format_RGB32);
        page.fill(Qt::red);
        QByteArray jpeg;
        {
            // Encodes a real 4×4 JPEG in memory, so the first member is a page the tools accept.
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            page.save(&buffer, "JPEG");
        }

        // Only a link besides the pages: the tools unpack it without complaint.
        const QString linked = m_root.filePath(QStringLiteral("linked%1.cbt").arg(withUnar));
        // A page and a symbolic link to the canary's absolute path, closed by the two zero blocks
        // that end a tar archive.
        writeFile(linked, tarMember("001.jpg", '0', jpeg) + tarMember("002.jpg", '2', {}, QFile::encodeName(canary))
                              + QByteArray(1024, '\0'));
        QSet<QString> tools = m_comicTools;
        if (!withUnar)
            tools.remove("unar");
        const QString outputFolder = m_root.filePath(QStringLiteral("hostile-out%1").arg(withUnar));
        const QString output = convert(linked, conversion("cbt", "cbz"), outputFolder, tools, {}, {}, {});
        const QString listing = programOutput("unzip", {"-l", output});
        // The comic keeps the page and drops the link. `unzip -p` prints every member, so the
        // canary text must not appear in any of them.
        QVERIFY2(listing.contains("001.jpg") && !listing.contains("002.jpg"), qPrintable(listing));
        QVERIFY(!programOutput("unzip", {"-p", output}).contains("SECRET-CANARY"));

        // Climbing out and writing through a folder link.
        const QString climbing = m_root.filePath(QStringLiteral("climbing%1.cbt").arg(withUnar));
        // "../escaped.jpg" would land beside the extraction folder. The "door" link followed by
        // "door/planted.jpg" would write into the canary folder through the link.
        writeFile(climbing, tarMember("001.jpg", '0', jpeg) + tarMember("../escaped.jpg", '0', "ESCAPED")
                                + tarMember("door", '2', {}, QFile::encodeName(canaryFolder))
                                + tarMember("door/planted.jpg", '0', "PLANTED") + QByteArray(1024, '\0'));
        try {
            convert(climbing, conversion("cbt", "cbz"), outputFolder, tools, {}, {}, {});
        } catch (const ConversionFailure &) {
            // the tools refuse such members; failing is fine, writing outside is not
        }
        // Hidden files are listed as well. The canary folder must still hold only secret.jpg.
        QCOMPARE(QDir(canaryFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.jpg"});
        QVERIFY(!QFileInfo::exists(m_root.filePath("escaped.jpg")));
        // An escaping member could land beside the output folder or inside the temporary folder,
        // depending on where the tools extract. Both places are checked.
        QVERIFY(!QFileInfo::exists(m_temp + "/escaped.jpg"));
        QFile secret(canary);
        QVERIFY(secret.open(QIODevice::ReadOnly));
        // The user's file keeps its exact content.
        QCOMPARE(secret.readAll(), QByteArray("SECRET-CANARY"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output is included after the
// main macro.
VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestDocumentEndToEnd)
#include "tst_documentendtoend.moc"
