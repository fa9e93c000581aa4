// E-mail through the planned routes: .eml to PDF (page, then PDF renderer)
// and an Outlook .msg to HTML through msgconvert.
#include "EmailTestSupport.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"

#include "core/Errors.h"
#include "support/BackgroundWorker.h"
#include "support/FailureCapture.h"
#include "support/ProgramTheme.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTransform>
#include <QtEndian>

#include <atomic>
#include <thread>
#include <tuple>

using namespace EmailTestSupport;

namespace {

void putLE32(QByteArray &out, qsizetype at, quint32 value)
{
    qToLittleEndian(value, out.data() + at);
}

// A compound file of 512-byte sectors: the FAT in sector 0, the directory in
// sector `directorySector`. `entries` are (name, type, left, right, child),
// after the root, whose child is entry 1; a link of 0 is none.
using DirectoryEntry = std::tuple<QString, int, quint32, quint32, quint32>;
QByteArray handMadeCompoundFile(const QList<DirectoryEntry> &entries, quint32 directorySector = 1)
{
    constexpr quint32 none = 0xFFFFFFFF;
    constexpr quint32 endOfChain = 0xFFFFFFFE;
    QByteArray file(512 * 3, '\0');
    file.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    qToLittleEndian<quint16>(0x3E, file.data() + 0x18);
    qToLittleEndian<quint16>(3, file.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, file.data() + 0x1C);
    qToLittleEndian<quint16>(9, file.data() + 0x1E);
    qToLittleEndian<quint16>(6, file.data() + 0x20);
    putLE32(file, 0x2C, 1);
    putLE32(file, 0x30, directorySector);
    putLE32(file, 0x38, 4096);
    putLE32(file, 0x3C, endOfChain);
    putLE32(file, 0x44, endOfChain);
    for (int i = 0; i < 109; ++i)
        putLE32(file, 0x4C + i * 4, i == 0 ? 0 : none);
    for (int i = 0; i < 128; ++i)
        putLE32(file, 512 + i * 4, i == 0 ? 0xFFFFFFFD : i == 1 ? endOfChain : none);
    QList<DirectoryEntry> all{{QStringLiteral("Root Entry"), 5, 0, 0, 1}};
    all += entries;
    for (qsizetype i = 0; i < 4; ++i) {
        const qsizetype at = 1024 + i * 128;
        const auto link = [](quint32 index) { return index == 0 ? none : index; };
        if (i >= all.size()) {
            putLE32(file, at + 0x44, none);
            putLE32(file, at + 0x48, none);
            putLE32(file, at + 0x4C, none);
            continue;
        }
        const auto &[name, type, left, right, child] = all[i];
        for (qsizetype c = 0; c < name.size(); ++c)
            qToLittleEndian<quint16>(name.at(c).unicode(), file.data() + at + c * 2);
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), file.data() + at + 0x40);
        file[at + 0x42] = char(type);
        file[at + 0x43] = 1;
        putLE32(file, at + 0x44, link(left));
        putLE32(file, at + 0x48, link(right));
        putLE32(file, at + 0x4C, link(child));
        putLE32(file, at + 0x74, endOfChain);
    }
    return file;
}

QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The box of the first word `text` on page 1 of `pdf`, in points.
QRectF wordBox(const QString &pdf, const QString &text)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(5) == text)
            return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                          QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
    }
    return {};
}

// How converting `msg` to the e-mail `output` through msgconvert fails, if
// it does.
std::optional<ConversionFailure> emlFailure(const QString &msg, const QString &output)
{
    StepContext context;
    context.installedTools = {QStringLiteral("msgconvert")};
    return failureOf([&] {
        ConversionEngine::runPlannedStep(QStringLiteral("msg"), QStringLiteral("eml"), msg, output, context);
    });
}

} // namespace

// Writes an Outlook message with the tests' generator; the generator's
// complaint, or nothing when the message was made.
QString generatedMessage(const QString &path, const QStringList &arguments)
{
    QProcess perl;
    perl.start(QStringLiteral("perl"), QStringList{QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), path} + arguments);
    if (!perl.waitForFinished(120000))
        return QStringLiteral("the message generator did not end");
    return perl.exitCode() == 0 ? QString() : QString::fromUtf8(perl.readAllStandardError());
}

class TestEmailChain : public QObject {
    Q_OBJECT

private slots:
    // A message whose body is one 25 MB line: Stop asked for as the PDF
    // layout begins ends the conversion as cancelled, with no PDF left.
    void stopReachesThePdfLayout()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("long-line.eml"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("From: a@example.com\r\nSubject: One long line\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n");
        const QByteArray words = QByteArray("lorem ipsum dolor sit amet ").repeated(1024);
        for (int i = 0; i < 25 * 1024 * 1024 / words.size(); ++i)
            file.write(words);
        file.write("\r\n");
        file.close();
        const QString output = dir.filePath(QStringLiteral("long-line.pdf"));

        std::stop_source stop;
        StepContext context;
        context.stopToken = stop.get_token();
        context.log = [&stop](const QString &line) {
            if (line.startsWith(QLatin1String("Laying out")))
                stop.request_stop();
        };
        enum Outcome { running, succeeded, cancelled, failed };
        std::atomic<int> outcome{running};
        std::thread worker([&] {
            try {
                ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), input, output, context);
                outcome = succeeded;
            } catch (const CancellationError &) {
                outcome = cancelled;
            } catch (...) {
                outcome = failed;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.load() != running, 300000);
        worker.join();
        QCOMPARE(outcome.load(), int(cancelled));
        QVERIFY(!QFileInfo::exists(output));
    }

    // A small message whose HTML nests tables thirty deep, as some mail
    // layouts do: Qt's layout alone would never finish it. It becomes a PDF
    // with every level's word in order, and the log says that the deepest
    // tables were laid out as plain paragraphs.
    void deeplyNestedTablesBecomeAPdf()
    {
        QTemporaryDir dir;
        QByteArray html = "<p>innermost</p>";
        for (int level = 30; level >= 1; --level)
            html = "<table><tr><td>level" + QByteArray::number(level) + html + "</td></tr></table>";
        const QString input = writeFile(dir, QStringLiteral("nested.eml"),
                                        "From: a@example.com\r\nSubject: Nested\r\n"
                                        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>" + html
                                            + "</body></html>\r\n");
        const QString output = dir.filePath(QStringLiteral("nested.pdf"));
        auto log = std::make_shared<QStringList>();
        StepContext context;
        context.log = [log](const QString &line) { log->append(line); };
        BackgroundWorker worker([=] {
            ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), input, output, context);
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, 90000);
        QCOMPARE(worker.error(), QString());
        QCOMPARE(worker.outcome(), BackgroundWorker::succeeded);
        const QStringList words = pdfText(output).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QStringList levels;
        for (const QString &word : words)
            if (word.startsWith(QLatin1String("level")) || word == QLatin1String("innermost"))
                levels.append(word);
        QStringList expected;
        for (int level = 1; level <= 30; ++level)
            expected.append(QStringLiteral("level%1").arg(level));
        expected.append(QStringLiteral("innermost"));
        QCOMPARE(levels, expected);
        QVERIFY2(log->contains(QStringLiteral("Tables nested more than 8 deep (fewer where they hold much text) were "
                                              "laid out as plain paragraphs")),
                 qPrintable(log->join(QLatin1Char('\n'))));
    }

    // A 30 MB Subject: the page shows its first 64 KiB and an ellipsis, and
    // the message becomes a PDF that holds that much of it.
    void hugeHeaderIsShortened()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("subject.eml"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("From: a@example.com\r\nSubject: ");
        const QByteArray words = QByteArray("subject words ").repeated(4096);
        for (int i = 0; i < 30 * 1024 * 1024 / words.size(); ++i)
            file.write(words);
        file.write("\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n");
        file.close();

        const QString html = dir.filePath(QStringLiteral("subject.html"));
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("html"), input, html, StepContext{});
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY2(text.size() < 2 * 65536 + 8192, qPrintable(QString::number(text.size())));
        QVERIFY(text.contains(QStringLiteral("subject words su\u2026</td>")));
        QVERIFY(text.contains(QStringLiteral("The body.")));

        const QString pdf = dir.filePath(QStringLiteral("subject.pdf"));
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), input, pdf, StepContext{});
        const QString flat = pdfText(pdf).simplified();
        QVERIFY(flat.startsWith(QStringLiteral("From a@example.com")));
        QVERIFY(flat.count(QStringLiteral("subject words")) >= 3000);
    }

    void emlToPdfCarriesHeadersAndBody()
    {
        QTemporaryDir dir;
        const QJsonObject expected = generateMessages(dir);
        QVERIFY(!expected.isEmpty());
        const QString output = dir.filePath(QStringLiteral("cp1252.pdf"));
        QStringList log;
        const StepContext context = recordingContext(&log);
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), dir.filePath(QStringLiteral("cp1252.eml")), output,
                    context);
        const QString text = pdfText(output);
        QVERIFY2(!text.isEmpty(), "pdftotext found no text");
        // Compare word by word: the layout may wrap lines anywhere.
        const QString flat = text.simplified();
        QVERIFY2(flat.contains(QString::fromUtf8("Prix en € – «très» bon")), qPrintable(flat));
        QVERIFY(flat.contains(QStringLiteral("shop@example.org")));
        QVERIFY(flat.contains(QStringLiteral("you@example.org")));
        QVERIFY(flat.contains(QString::fromUtf8("Prix : 5 € – «très» ‘bien’ … naïve café")));
        QVERIFY(flat.contains(QStringLiteral("Zweite Zeile.")));
        QVERIFY(log.contains(QStringLiteral("Reading cp1252.eml")));
    }

    // All five inline parts of a mixed message reach the PDF, in order; the
    // attachment is only named.
    void emlToPdfShowsEveryInlinePart()
    {
        QTemporaryDir dir;
        const QString input = writeFile(dir, QStringLiteral("five.eml"), fivePartMessage());
        const QString output = dir.filePath(QStringLiteral("five.pdf"));
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), input, output, StepContext{});
        const QString flat = pdfText(output).simplified();
        qsizetype at = 0;
        for (const char *part : {"Part one in plain text.", "Part two in HTML.", "Part three in Base64.",
                                 "Part four in Base64.", "Part five in plain text."}) {
            at = flat.indexOf(QLatin1String(part), at);
            QVERIFY2(at >= 0, qPrintable(QLatin1String(part) + QStringLiteral(" missing or out of order in: ") + flat));
        }
        QVERIFY(flat.contains(QStringLiteral("notes.txt")));
        QVERIFY(!flat.contains(QStringLiteral("Attached words")));
    }

    // The page's style sets its text in CSS pixels: on the PDF the body reads
    // at 15px = 11.25pt, and the rendered page shows letters of that size.
    void emlToPdfBodyIsOfReadableSize_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain text") << QByteArray("text/plain; charset=utf-8")
                                    << QByteArray("Hello Velmora reader,\r\nthe body of this message.\r\n");
        QTest::newRow("html") << QByteArray("text/html; charset=utf-8")
                              << QByteArray("<html><body><p>Hello Velmora reader,</p><p>the body of this message.</p>"
                                            "</body></html>\r\n");
    }
    void emlToPdfBodyIsOfReadableSize()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        const QString eml = writeFile(dir, QStringLiteral("note.eml"),
                                      "From: Sender <sender@velmora.example>\r\nTo: reader@velmora.example\r\n"
                                      "Subject: Readable\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\n"
                                      "MIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n\r\n" + body);
        const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
        QStringList log;
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), eml, pdf, recordingContext(&log));

        const auto box = wordBox(pdf, QStringLiteral("Velmora"));
        QVERIFY2(box.isValid(), "the body's words are not on page 1");
        // The words' boxes run from the font's ascent to its descent, a
        // little more than the font size.
        QVERIFY2(box.height() > 11.25 && box.height() < 11.25 * 1.4, qPrintable(QString::number(box.height())));

        // Rendered at 96 dpi, a CSS pixel is a pixel: the capital V of the
        // word stands about 11 pixels tall.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                                                  QStringLiteral("96"), QStringLiteral("-singlefile"), pdf,
                                                  dir.filePath(QStringLiteral("page"))});
        QVERIFY(render.waitForFinished(60000));
        const QImage page(dir.filePath(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        const QRect word = QTransform::fromScale(96.0 / 72, 96.0 / 72).mapRect(box).toAlignedRect();
        int top = page.height(), bottom = -1;
        for (int y = qMax(0, word.top()); y <= qMin(page.height() - 1, word.bottom()); ++y)
            for (int x = qMax(0, word.left()); x <= qMin(page.width() - 1, word.right()); ++x)
                if (qGray(page.pixel(x, y)) < 128) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        QVERIFY2(bottom - top + 1 >= 9, qPrintable(QStringLiteral("ink %1 px tall").arg(bottom - top + 1)));
    }

    // A picture the message's HTML shows from another part (a cid:
    // address) is part of the e-mail; the page holds the message's text
    // only, so the PDF leaves it out and the log says so as it is, not as a
    // picture that could not be read. The rest of the page is there.
    void inlinePictureIsSaidToStayInTheEmail()
    {
        QTemporaryDir dir;
        QByteArray png;
        {
            QImage picture(40, 40, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(picture.save(&buffer, "PNG"));
        }
        const QString eml = writeFile(
            dir, QStringLiteral("logo.eml"),
            "From: Sender <sender@velmora.example>\r\nTo: reader@velmora.example\r\nSubject: Logo\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n"
            "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<html><body><p>Our new logo:</p><img src=\"cid:pic@x\"><p>Kind regards</p></body></html>\r\n"
            "--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <pic@x>\r\n"
            "Content-Disposition: inline\r\n\r\n" + png.toBase64() + "\r\n--b1--\r\n");
        const QString pdf = dir.filePath(QStringLiteral("logo.pdf"));
        QStringList log;
        ConversionEngine::runPlannedStep(QStringLiteral("eml"), QStringLiteral("pdf"), eml, pdf, recordingContext(&log));
        const QString flat = pdfText(pdf).simplified();
        QVERIFY2(flat.contains(QStringLiteral("Our new logo:")) && flat.contains(QStringLiteral("Kind regards")),
                 qPrintable(flat));
        const QStringList leftOut = log.filter(QStringLiteral("Left out"));
        QCOMPARE(leftOut, QStringList{QStringLiteral("Left out the picture “pic@x”: it is part of the email, and the "
                                                     "email’s page does not carry it")});
    }

    void msgToHtmlThroughMsgconvert()
    {
        QTemporaryDir dir;
        const QString msg = dir.filePath(QStringLiteral("report.msg"));
        QProcess perl;
        perl.start(QStringLiteral("perl"), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), msg});
        QVERIFY(perl.waitForFinished(60000));
        QVERIFY2(perl.exitCode() == 0, perl.readAllStandardError().constData());

        const QString output = dir.filePath(QStringLiteral("report.html"));
        QStringList log;
        StepContext context = recordingContext(&log);
        context.installedTools = {QStringLiteral("msgconvert")};
        ConversionEngine::runPlannedStep(QStringLiteral("msg"), QStringLiteral("html"), msg, output, context);
        const QString page = QString::fromUtf8(readFile(output));
        // msgconvert writes raw UTF-8 header text; it must come through whole.
        QVERIFY2(page.contains(QString::fromUtf8("<title>Quarterly report – Grüße</title>")), qPrintable(page));
        QVERIFY(page.contains(QString::fromUtf8("<tr><th>From</th><td>Zoë Sender &lt;zoe@example.org&gt;</td></tr>")));
        QVERIFY(page.contains(QStringLiteral("Hello from an Outlook message.")));
        QVERIFY(page.contains(QStringLiteral("Second line of the body.")));
    }

    // Messages attached one inside another convert through msgconvert as
    // deep as mail clients nest them; deeper ones are refused before it
    // runs, saying how deep they go and how deep Velmora reads, even when
    // the mini stream (which their small parts live in) cannot be read.
    void attachedMessagesNest_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("alteration");
        QTest::addColumn<QString>("failure"); // empty: converts
        QTest::newRow("one attached message") << 1 << QString() << QString();
        QTest::newRow("as deep as Velmora reads") << 32 << QString() << QString();
        // Writers in the wild leave these; msgconvert reads them.
        QTest::newRow("the last sector cut short") << 1 << "short last sector" << QString();
        QTest::newRow("the directory chain ending on a free sector") << 1 << "directory ends free" << QString();
        const QString oneDeeper = "msgconvert failed: nested.msg holds messages attached one inside another "
                                  "33 levels deep; Velmora reads at most 32.";
        QTest::newRow("one level deeper") << 33 << QString() << oneDeeper;
        QTest::newRow("one level deeper, the mini stream broken") << 33 << "broken mini stream" << oneDeeper;
        QTest::newRow("a thousand levels") << 1000 << QString()
                                           << "msgconvert failed: nested.msg holds messages attached one inside another "
                                              "1000 levels deep; Velmora reads at most 32.";
    }
    void attachedMessagesNest()
    {
        QFETCH(int, depth);
        QFETCH(QString, alteration);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString msg = dir.filePath(QStringLiteral("nested.msg"));
        QProcess perl;
        perl.start(QStringLiteral("perl"),
                   {QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), msg, QString::number(depth)});
        QVERIFY(perl.waitForFinished(120000));
        QVERIFY2(perl.exitCode() == 0, perl.readAllStandardError().constData());
        QByteArray bytes = readFile(msg);
        const quint32 directoryStart = qFromLittleEndian<quint32>(bytes.constData() + 0x30);
        if (alteration == "broken mini stream") {
            // The root entry, first in the directory, starts the mini stream
            // in a sector past the end of the file.
            const qsizetype root = (qsizetype(directoryStart) + 1) * 512;
            QVERIFY(root + 128 <= bytes.size());
            putLE32(bytes, root + 0x74, 0x00FFFFF0);
        } else if (alteration == "short last sector") {
            // The file's last sector ends in unused space (free entries of
            // the allocation table); the file stops 16 bytes early.
            QVERIFY(bytes.endsWith(QByteArray(16, char(0xFF))));
            bytes.chop(16);
        } else if (alteration == "directory ends free") {
            // The allocation table's entry for the directory's last sector
            // says free instead of end of chain.
            const qsizetype table = (qsizetype(qFromLittleEndian<quint32>(bytes.constData() + 0x4C)) + 1) * 512;
            quint32 sector = directoryStart;
            for (int steps = 0; steps < 1000; ++steps) {
                const quint32 next = qFromLittleEndian<quint32>(bytes.constData() + table + sector * 4);
                if (next == 0xFFFFFFFE)
                    break;
                sector = next;
            }
            QVERIFY(sector < 128);
            putLE32(bytes, table + sector * 4, 0xFFFFFFFF);
        }
        writeFile(dir, QStringLiteral("nested.msg"), bytes);

        const QString output = dir.filePath(QStringLiteral("nested.eml"));
        const auto failed = emlFailure(msg, output);
        if (!failure.isEmpty()) {
            QVERIFY2(failed, "the message was converted");
            QCOMPARE(failed->errorDescription(), failure);
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QVERIFY2(!failed, failed ? qPrintable(failed->errorDescription()) : "");
        const QByteArray eml = readFile(output);
        QVERIFY(eml.contains("Subject: Quarterly report"));
        QVERIFY2(eml.contains("Subject: Level " + QByteArray::number(depth)), eml.left(2000).constData());
        QVERIFY(eml.contains("Body of level " + QByteArray::number(depth)));
    }

    // Files attached side by side convert through msgconvert as many as mail
    // carries and well beyond; more than Velmora reads, counting those of
    // attached messages, are refused before it runs, saying how many there
    // are and how many Velmora reads.
    void attachmentsAreCounted_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("failure"); // empty: converts
        QTest::newRow("thirty files") << 0 << 30 << QString();
        QTest::newRow("as many as Velmora reads") << 0 << 300 << QString();
        QTest::newRow("one more") << 0 << 301
                                  << "msgconvert failed: crowded.msg holds 301 attachments; Velmora reads messages "
                                     "of at most 300.";
        // The attached message is one attachment, its files the others.
        QTest::newRow("in an attached message") << 1 << 300
                                                << "msgconvert failed: crowded.msg holds 301 attachments; Velmora "
                                                   "reads messages of at most 300.";
        QTest::newRow("a thousand files") << 0 << 1000
                                          << "msgconvert failed: crowded.msg holds 1000 attachments; Velmora reads "
                                             "messages of at most 300.";
    }
    void attachmentsAreCounted()
    {
        QFETCH(int, depth);
        QFETCH(int, files);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString msg = dir.filePath(QStringLiteral("crowded.msg"));
        const QString made = generatedMessage(msg, {QString::number(depth), QString::number(files)});
        QVERIFY2(made.isEmpty(), qPrintable(made));

        const QString output = dir.filePath(QStringLiteral("crowded.eml"));
        const auto failed = emlFailure(msg, output);
        if (!failure.isEmpty()) {
            QVERIFY2(failed, "the message was converted");
            QCOMPARE(failed->errorDescription(), failure);
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QVERIFY2(!failed, failed ? qPrintable(failed->errorDescription()) : "");
        const QByteArray eml = readFile(output);
        QVERIFY(eml.contains("note1.txt"));
        QVERIFY(eml.contains("note" + QByteArray::number(files) + ".txt"));
    }

    // Attachments and recipients are counted as msgconvert finds them: it
    // reads any character but a letter, digit or underscore in a storage's
    // name (and any character whose low byte is one) as it reads the dot.
    // Honest messages with a few of each convert, whatever stands there;
    // more than Velmora reads are refused before msgconvert runs.
    void partsAreCountedAsMsgconvertFindsThem_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("failure"); // empty: converts
        QTest::newRow("a few of each") << 3 << 5 << "." << QString();
        QTest::newRow("a few of each, named with a dash") << 3 << 5 << "-" << QString();
        QTest::newRow("as many recipients as Velmora reads") << 1 << 1000 << "." << QString();
        const QString recipients = "msgconvert failed: crowded.msg is addressed to %1 recipients; Velmora reads "
                                   "messages addressed to at most 1000.";
        QTest::newRow("one recipient more") << 1 << 1001 << "." << recipients.arg(1001);
        QTest::newRow("four thousand recipients") << 0 << 4000 << "." << recipients.arg(4000);
        QTest::newRow("recipients named with a dash") << 0 << 1500 << "-" << recipients.arg(1500);
        const QString attachments = "msgconvert failed: crowded.msg holds %1 attachments; Velmora reads messages of "
                                    "at most 300.";
        QTest::newRow("attachments named with a dash") << 500 << 0 << "-" << attachments.arg(500);
        QTest::newRow("attachments named with a letter whose low byte is a dot")
            << 400 << 0 << QString(QChar(0x012E)) << attachments.arg(400);
    }
    void partsAreCountedAsMsgconvertFindsThem()
    {
        QFETCH(int, files);
        QFETCH(int, recipients);
        QFETCH(QString, separator);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString msg = dir.filePath(QStringLiteral("crowded.msg"));
        const QString made = generatedMessage(
            msg, {QStringLiteral("0"), QString::number(files), QString::number(recipients), separator});
        QVERIFY2(made.isEmpty(), qPrintable(made));

        const QString output = dir.filePath(QStringLiteral("crowded.eml"));
        const auto failed = emlFailure(msg, output);
        if (!failure.isEmpty()) {
            QVERIFY2(failed, "the message was converted");
            QCOMPARE(failed->errorDescription(), failure);
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QVERIFY2(!failed, failed ? qPrintable(failed->errorDescription()) : "");
        const QByteArray eml = readFile(output);
        QVERIFY(eml.contains("note" + QByteArray::number(files) + ".txt"));
        QVERIFY(eml.contains("person" + QByteArray::number(recipients) + "@example.org"));
    }

    // A message's directory is a tree: one whose parts are reachable by two
    // paths (which would let how deep its attached messages lie depend on
    // the order they are read in), or whose directory cannot be read, is
    // refused before msgconvert runs, saying the message is damaged.
    void damagedMessageDirectoryIsRefused_data()
    {
        const QString attached = QStringLiteral("__substg1.0_3701000D");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        const QString listedTwice =
            "msgconvert failed: broken.msg is damaged: one of its parts is listed in two places.";
        QTest::newRow("a part inside two storages")
            << handMadeCompoundFile({{attached, 1, 0, 2, 3}, {attached, 1, 0, 0, 3}, {"__substg1.0_0037001F", 2, 0, 0, 0}})
            << listedTwice;
        QTest::newRow("a storage beside itself")
            << handMadeCompoundFile({{attached, 1, 0, 2, 3}, {attached, 1, 1, 0, 0}, {"__substg1.0_0037001F", 2, 0, 0, 0}})
            << listedTwice;
        QTest::newRow("a directory beyond the file")
            << handMadeCompoundFile({{attached, 1, 0, 0, 0}}, 7)
            << "msgconvert failed: broken.msg is damaged: the list of its parts cannot be read.";
    }
    void damagedMessageDirectoryIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString msg = writeFile(dir, QStringLiteral("broken.msg"), bytes);
        const QString output = dir.filePath(QStringLiteral("broken.eml"));
        const auto failed = emlFailure(msg, output);
        QVERIFY2(failed, "the message was converted");
        QCOMPARE(failed->errorDescription(), failure);
        QVERIFY(!QFileInfo::exists(output));
    }
};

VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestEmailChain)
#include "tst_emailchain.moc"
