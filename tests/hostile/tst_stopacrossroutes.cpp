// Heavy inputs carried through their routes by the real driver and engines:
// Stop is asked once a conversion has begun and a second has passed, and
// each conversion must return within two seconds of it (with room for a busy
// machine), the test process and every program below it holding under 1 GB
// together all the while. A bound that refuses an input before Stop is asked
// passes too: the conversion has returned by then.
//
// A new bound adds its fixture as a row here.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "support/ArchiveFixtures.h"
#include "support/JpegFixtures.h"
#include "support/ProcessMemory.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr qint64 gigabyte = qint64(1) << 30;
// Stop is asked this long after the conversion began.
constexpr int runBeforeStopMs = 1000;
// The bound on returning after Stop, and the room a busy machine is given.
constexpr int stopBoundMs = 2000;
constexpr int busyMachineMarginMs = 6000;
// A run still going this long after Stop is given up on, the test failing.
constexpr int giveUpAfterStopMs = 60000;

// A PDF of `objects` (numbered from 1, the first the catalog), with its
// cross-reference table.
QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

// One page of `mediaBox` showing `jpeg` over the whole page, if any.
QByteArray pagePdf(const QByteArray &mediaBox, const QByteArray &jpeg = {}, QSize size = {})
{
    const QByteArray drawing = jpeg.isEmpty() ? QByteArray("0 0 1 rg 0 0 72 72 re f")
                                              : QByteArray("q 612 0 0 792 0 0 cm /Im0 Do Q");
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R"
            + (jpeg.isEmpty() ? QByteArray() : QByteArray(" /Resources << /XObject << /Im0 5 0 R >> >>")) + " >>",
        "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
    };
    if (!jpeg.isEmpty())
        objects.append("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(size.width()) + " /Height "
                       + QByteArray::number(size.height())
                       + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length "
                       + QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
    return pdfOf(objects);
}

// A one-page comic's first page, a small honest picture.
QByteArray jpegPage()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A Word document whose body is `body` (WordprocessingML inside w:body).
QByteArray docxOf(const QByteArray &body, const std::function<FixtureEntry(FixtureEntry)> &alter = {})
{
    FixtureEntry document{"word/document.xml",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:body>" + body + "</w:body></w:document>"};
    if (alter)
        document = alter(document);
    return zipArchive({
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
         "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
         "PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
         "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        document,
    });
}

// An Outlook message written by the e-mail tests' maker: `arguments` after
// the path (depth, files, recipients, separator).
bool writeMessage(const QString &path, const QStringList &arguments)
{
    QProcess perl;
    perl.start(QStringLiteral("perl"),
               QStringList{QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), path} + arguments);
    return perl.waitForFinished(120000) && perl.exitStatus() == QProcess::NormalExit && perl.exitCode() == 0;
}

// Writes the input named by `fixture` at `path`; false when it could not.
bool writeFixture(const QString &fixture, const QString &path)
{
    if (fixture == "staircase") {
        QByteArray rows;
        for (int row = 0; row < 1000; ++row)
            rows += "<tr><td rowspan=\"100000\">r" + QByteArray::number(row) + "</td></tr>";
        return writeFile(path, "<html><body><table border=\"1\">" + rows + "</table></body></html>"), true;
    }
    if (fixture == "wide row") {
        return writeFile(path, "<html><body><table border=\"1\"><tr><td colspan=\"2000\">wide</td></tr>"
                                   + QByteArray("<tr><td>x</td></tr>").repeated(1000) + "</table></body></html>"),
               true;
    }
    if (fixture == "nested tables") {
        return writeFile(path, "<html><body>" + QByteArray("<table border=\"1\"><tr><td>cell ").repeated(3000)
                                   + QByteArray("</td></tr></table>").repeated(3000) + "</body></html>"),
               true;
    }
    if (fixture == "unclosed cells") {
        return writeFile(path, "<html><body><table>" + QByteArray("<tr><td>cell").repeated(100000) + "</body></html>"),
               true;
    }
    const QByteArray manyScans = withRepeatedScans(progressiveJpeg(Qt::green), 1100);
    if (fixture == "many-scan jpeg")
        return writeFile(path, withRepeatedScans(progressiveJpeg(Qt::green, QSize(4000, 3000)), 300)), true;
    if (fixture == "many-scan jpegs in a comic") {
        QList<FixtureEntry> pages;
        for (int page = 0; page < 50; ++page)
            pages.append({QByteArray::number(page).rightJustified(3, '0') + ".jpg", manyScans});
        return writeFile(path, zipArchive(pages)), true;
    }
    if (fixture == "many-scan jpegs in a page") {
        const QByteArray picture = "<img width=\"64\" height=\"64\" src=\"data:image/jpeg;base64,"
                                   + manyScans.toBase64() + "\">";
        return writeFile(path, "<html><body>" + picture.repeated(50) + "</body></html>"), true;
    }
    if (fixture == "many-scan jpeg in a pdf page")
        return writeFile(path, pagePdf("0 0 612 792", manyScans, QSize(64, 64))), true;
    if (fixture == "a huge page")
        return writeFile(path, pagePdf("0 0 14400 14400")), true;
    if (fixture == "a million archive entries") {
        QList<FixtureEntry> entries{{"000.jpg", jpegPage()}};
        entries.reserve(1'000'001);
        for (int i = 0; i < 1'000'000; ++i)
            entries.append({"e" + QByteArray::number(i), {}});
        return writeFile(path, zipArchive(entries)), true;
    }
    if (fixture == "declared bomb") {
        QList<FixtureEntry> entries{{"000.jpg", jpegPage()}};
        for (int i = 1; i <= 5; ++i)
            entries.append({QByteArray::number(i).rightJustified(3, '0') + ".jpg", {}, FixtureEntry::file, 0xFFFFFFFFu});
        return writeFile(path, zipArchive(entries)), true;
    }
    if (fixture == "2 GiB behind 1,000 bytes") {
        return writeFile(path, zipArchive({{"000.jpg", jpegPage()},
                                           {"001.png", {}, FixtureEntry::file, 1000, zeroDeflateStream(2048)}})),
               true;
    }
    if (fixture == "a document of 2 GiB behind 1,000 bytes") {
        return writeFile(path, docxOf({}, [](FixtureEntry document) {
                   document.declaredSize = 1000;
                   document.deflated = zeroDeflateStream(2048);
                   return document;
               })),
               true;
    }
    if (fixture == "a document with a damaged end record") {
        QByteArray docx = docxOf("<w:p><w:r><w:t>hello</w:t></w:r></w:p>");
        // The end record's count of entries and its directory's offset say
        // what no file holds.
        const qsizetype end = docx.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (end < 0)
            return false;
        docx.replace(end + 8, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
        docx.replace(end + 16, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
        return writeFile(path, docx), true;
    }
    if (fixture == "a big docx table") {
        const QByteArray cell = "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
        return writeFile(path, docxOf("<w:tbl>" + ("<w:tr>" + cell.repeated(20) + "</w:tr>").repeated(20000)
                                      + "</w:tbl>")),
               true;
    }
    if (fixture == "a big rtf table") {
        QByteArray row = "\\trowd";
        for (int cell = 1; cell <= 20; ++cell)
            row += "\\cellx" + QByteArray::number(cell * 400);
        row += " " + QByteArray("c\\cell ").repeated(20) + "\\row\n";
        return writeFile(path, "{\\rtf1\\ansi " + row.repeated(20000) + "}"), true;
    }
    if (fixture == "msg of thousands of recipients")
        return writeMessage(path, {"0", "0", "4000"});
    if (fixture == "msg of attachments named with a dash")
        return writeMessage(path, {"0", "1000", "0", "-"});
    if (fixture == "msg of messages attached deep")
        return writeMessage(path, {"1000"});
    return false;
}

// A conversion run here, shared with the thread that runs it: a run that
// does not return is left to it when the test gives up waiting.
struct Run {
    std::stop_source stop;
    std::atomic<bool> done = false;
    QString outcome;             // "finished", "cancelled" or the failure's text; set before done
    bool began = false;          // a log line or progress value came (this thread only)
    QElapsedTimer sinceBegun;
    qint64 stoppedAfterMs = -1;  // Stop was asked this long after the run began; -1: it had ended by then
    qint64 returnedAfterStopMs = -1;
};

} // namespace

class TestStopAcrossRoutes : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void stopAndMemoryAcrossRoutes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QSet<QString>>("tools");
        QTest::addColumn<QString>("pending"); // non-empty: the bound this row waits for
        const QSet<QString> none;
        const QSet<QString> sips{"sips"};
        const QSet<QString> tar{"tar", "zip"};
        const QSet<QString> unar{"unar", "tar", "zip"};
        const QSet<QString> msgconvert{"msgconvert"};
        // Tables whose grid is far larger than the page's bytes.
        QTest::newRow("a staircase of spans, html to pdf") << "staircase" << "html" << "pdf" << "document" << none << "";
        QTest::newRow("a wide row, html to pdf") << "wide row" << "html" << "pdf" << "document" << none << "";
        QTest::newRow("tables nested 3,000 deep, html to pdf")
            << "nested tables" << "html" << "pdf" << "document" << none << "";
        // JPEGs of many scans, alone, in files and in pages.
        QTest::newRow("a JPEG of many scans, jpg to png") << "many-scan jpeg" << "jpg" << "png" << "image" << sips << "";
        QTest::newRow("JPEGs of many scans in a comic, cbz to pdf")
            << "many-scan jpegs in a comic" << "cbz" << "pdf" << "comic" << tar << "";
        QTest::newRow("JPEGs of many scans in a page, html to pdf")
            << "many-scan jpegs in a page" << "html" << "pdf" << "document" << none << "";
        // Archives.
        QTest::newRow("a million archive entries, cbz to pdf")
            << "a million archive entries" << "cbz" << "pdf" << "comic" << tar << "";
        QTest::newRow("sizes declared past any page, cbz to pdf")
            << "declared bomb" << "cbz" << "pdf" << "comic" << unar << "";
        QTest::newRow("2 GiB behind 1,000 bytes, cbz to pdf through tar")
            << "2 GiB behind 1,000 bytes" << "cbz" << "pdf" << "comic" << tar << "";
        QTest::newRow("2 GiB behind 1,000 bytes, cbz to pdf through unar")
            << "2 GiB behind 1,000 bytes" << "cbz" << "pdf" << "comic" << unar << "";
        // Outlook messages that keep msgconvert busy.
        QTest::newRow("a .msg of 4,000 recipients, msg to eml")
            << "msg of thousands of recipients" << "msg" << "eml" << "email" << msgconvert << "";
        QTest::newRow("a .msg of 1,000 attachments named with a dash, msg to eml")
            << "msg of attachments named with a dash" << "msg" << "eml" << "email" << msgconvert << "";
        QTest::newRow("a .msg of messages attached 1,000 deep, msg to eml")
            << "msg of messages attached deep" << "msg" << "eml" << "email" << msgconvert << "";
        // Office packages that lie about their sizes or whose end record is
        // damaged.
        QTest::newRow("a DOCX of 2 GiB behind 1,000 bytes, docx to pdf")
            << "a document of 2 GiB behind 1,000 bytes" << "docx" << "pdf" << "document" << none << "";
        QTest::newRow("a DOCX with a damaged end record, docx to pdf")
            << "a document with a damaged end record" << "docx" << "pdf" << "document" << none << "";
        // Pages.
        QTest::newRow("a page of 200 by 200 inches, pdf to png") << "a huge page" << "pdf" << "png" << "image" << sips << "";
        QTest::newRow("a JPEG of many scans in a PDF page, pdf to png")
            << "many-scan jpeg in a pdf page" << "pdf" << "png" << "image" << sips << "";

        // Tables through our own readers.
        QTest::newRow("100,000 unclosed cells, html to pdf")
            << "unclosed cells" << "html" << "pdf" << "document" << none
            << "";
        QTest::newRow("a DOCX table of 400,000 cells, docx to pdf")
            << "a big docx table" << "docx" << "pdf" << "document" << none
            << "";
        QTest::newRow("an RTF table of 400,000 cells, rtf to pdf")
            << "a big rtf table" << "rtf" << "pdf" << "document" << none
            << "";
    }

    void stopAndMemoryAcrossRoutes()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, category);
        QFETCH(QSet<QString>, tools);
        QFETCH(QString, pending);
        if (!pending.isEmpty())
            QSKIP(qPrintable(pending));
        const QString folder = m_root.filePath(QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))));
        const QString input = folder + "/heavy." + from;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(writeFixture(fixture, input), qPrintable(fixture));

        QVERIFY(resetPeakResidentSize());
        ProcessTreePeak treePeak;
        const auto run = std::make_shared<Run>();
        const auto began = [run] {
            if (!run->began) {
                run->began = true;
                run->sinceBegun.start();
            }
        };
        const Conversion conversion = directConversion(from, to, category);
        std::thread worker([run, began, input, conversion, folder, tools] {
            QString outcome;
            try {
                ConversionEngine::convert(input, conversion, folder + "/out", tools, {},
                                          [began](const QString &) { began(); }, [began](double) { began(); },
                                          run->stop.get_token());
                outcome = QStringLiteral("finished");
            } catch (const CancellationError &) {
                outcome = QStringLiteral("cancelled");
            } catch (const ConversionFailure &failure) {
                outcome = failure.errorDescription();
            } catch (const std::exception &error) {
                outcome = QString::fromUtf8(error.what());
            }
            run->outcome = outcome;
            run->done = true;
        });
        // Log lines and progress are delivered on this thread; the run has
        // begun at the first of them (the driver names the route first).
        // Stop is asked a second after that.
        QElapsedTimer sinceStop;
        while (!run->done && !(sinceStop.isValid() && sinceStop.hasExpired(giveUpAfterStopMs))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (run->began && !run->stop.stop_requested() && run->sinceBegun.elapsed() >= runBeforeStopMs) {
                run->stoppedAfterMs = run->sinceBegun.elapsed();
                sinceStop.start();
                run->stop.request_stop();
            }
        }
        if (!run->done) {
            worker.detach();
            QFAIL(qPrintable(QStringLiteral("the conversion had not returned %1 s after Stop").arg(giveUpAfterStopMs / 1000)));
        }
        if (run->stop.stop_requested())
            run->returnedAfterStopMs = sinceStop.elapsed();
        worker.join();
        QCoreApplication::processEvents();
        const qint64 tree = treePeak.stop();
        const qint64 own = statusKilobytes("VmHWM") * 1024;

        const QString said = QStringLiteral("%1; stopped after %2 ms, returned %3 ms after; peak %4 MB (own %5 MB)")
                                 .arg(run->outcome.left(300))
                                 .arg(run->stoppedAfterMs)
                                 .arg(run->returnedAfterStopMs)
                                 .arg(std::max(tree, own) >> 20)
                                 .arg(own >> 20);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(said));
        QVERIFY2(run->returnedAfterStopMs < stopBoundMs + busyMachineMarginMs, qPrintable(said));
        QVERIFY2(tree < gigabyte && own < gigabyte, qPrintable(said));
    }
};

QTEST_MAIN(TestStopAcrossRoutes)
#include "tst_stopacrossroutes.moc"
