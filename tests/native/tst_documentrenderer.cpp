// Documents laid out as PDF: paper by locale, margins, text round trip,
// offline resources, layout away from the main thread, nested tables and
// Stop during a long layout.
#include "NativeFixtures.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/native/NativeConverters.h"
#include "documents/DocumentPackages.h"
#include "platform/documents/TableCells.h"
#include "platform/documents/TableNesting.h"
#include "support/BackgroundWorker.h"
#include "support/ProcessMemory.h"
#include "support/ProgramTheme.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTest>

#include <algorithm>
#include <memory>
#include <thread>

using namespace NativeFixtures;

namespace {

// Long enough for any layout here on a machine busy with other work; a
// layout still running then is taken for one that never ends. (A failed
// wait goes on for twice as long to report, within Qt Test's own limit.)
constexpr int hangBound = 90000;

// Tables nested `depth` deep, each in the only cell of the one around it;
// every cell starts with its level's word ("level1" the outermost) and the
// innermost holds `inner` as well.
QByteArray nestedTables(const QString &format, int depth, const QByteArray &inner = {})
{
    QByteArray nest = inner;
    for (int level = depth; level >= 1; --level) {
        const QByteArray word = "level" + QByteArray::number(level);
        if (format == QStringLiteral("html"))
            nest = "<table border=\"1\"><tr><td><p>" + word + "</p>" + nest + "</td></tr></table>";
        else if (format == QStringLiteral("odt"))
            nest = "<table:table><table:table-column/><table:table-row><table:table-cell><text:p>" + word + "</text:p>"
                   + nest + "</table:table-cell></table:table-row></table:table>";
        else
            nest = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>" + word
                   + "</w:t></w:r></w:p>" + nest + "<w:p/></w:tc></w:tr></w:tbl>";
    }
    return nest;
}

// A document of `format` whose body is `body`, written in that format's markup.
QByteArray documentWith(const QString &format, const QByteArray &body)
{
    if (format == QStringLiteral("html"))
        return "<html><body><p>Before</p>" + body + "<p>After</p></body></html>";
    if (format == QStringLiteral("odt"))
        return DocumentPackages::odt("<text:p>Before</text:p>" + body + "<text:p>After</text:p>");
    const QByteArray around = "<w:p><w:r><w:t>%1</w:t></w:r></w:p>";
    const QByteArray words = QByteArray(around).replace("%1", "Before") + body + QByteArray(around).replace("%1", "After");
    return format == QStringLiteral("docx") ? DocumentPackages::docx(words) : DocumentPackages::wordml(words);
}

// Where each word of `pdf` starts across the page, in reading order.
QList<QPair<QString, double>> wordLefts(const QString &pdf)
{
    const QString bbox = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).output);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QList<QPair<QString, double>> words;
    for (auto it = word.globalMatch(bbox); it.hasNext();) {
        const auto match = it.next();
        words.append({match.captured(2), match.captured(1).toDouble()});
    }
    return words;
}

// The words of `pdf` as a reader takes them in, page by page, each page's
// lines top to bottom and each line left to right, with where each starts.
QList<QPair<QString, double>> wordsInPageOrder(const QString &pdf)
{
    const QString bbox = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).output);
    static const QRegularExpression item(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    struct Placed {
        int page;
        double top;
        double left;
        QString word;
    };
    QList<Placed> placed;
    int page = 0;
    for (auto it = item.globalMatch(bbox); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(3).isNull() && match.captured(1).isNull()) {
            ++page;
            continue;
        }
        placed.append({page, match.captured(2).toDouble(), match.captured(1).toDouble(), match.captured(3)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        if (a.page != b.page)
            return a.page < b.page;
        // Words of one line share their top, give or take rounding.
        return std::pair(qRound(a.top), a.left) < std::pair(qRound(b.top), b.left);
    });
    QList<QPair<QString, double>> words;
    for (const Placed &each : placed)
        words.append({each.word, each.left});
    return words;
}

// Where each word of `pdf` starts (its box's top left), by word.
QHash<QString, QPointF> wordPlaces(const QString &pdf)
{
    const QString bbox = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).output);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QHash<QString, QPointF> places;
    for (auto it = word.globalMatch(bbox); it.hasNext();) {
        const auto match = it.next();
        places.insert(match.captured(3), QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return places;
}

QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).output);
}

QString pdfInfo(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}).output);
}

int pdfPages(const QString &pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Page 1 rendered as pdftoppm draws it (grey, `dpi`).
QImage renderedPage(const QString &pdf, int dpi)
{
    const QString base = pdf + QStringLiteral(".page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                                     QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

} // namespace

class TestDocumentRenderer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A document of `format` holding the words "Velmora layout check".
    QString makeDocument(const QString &format)
    {
        const QString file = path(QStringLiteral("sample.") + format);
        if (QFile::exists(file))
            return file;
        if (format == QStringLiteral("txt")) {
            writeFile(file, "Velmora layout check\nSecond line with ümlauts\n");
        } else if (format == QStringLiteral("html")) {
            writeFile(file, "<html><body><h1>Velmora layout check</h1><p>Second line with \xC3\xBCmlauts</p></body></html>");
        } else {
            const QString markdown = path(QStringLiteral("source.md"));
            writeFile(markdown, "# Velmora layout check\n\nSecond line with \xC3\xBCmlauts\n");
            run(QStringLiteral("pandoc"), {QStringLiteral("-s"), markdown, QStringLiteral("-o"), file});
        }
        return QFile::exists(file) ? file : QString();
    }

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void paperFollowsTheMeasurementSystem_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("size");
        for (const char *format : {"txt", "docx", "rtf", "html"}) {
            QTest::addRow("%s US", format) << format << "en_US" << "612 x 792 pts";
            // Qt writes page boxes in whole points: A4 is 595 x 842.
            QTest::addRow("%s German", format) << format << "de_DE" << "595 x 842 pts";
        }
    }
    void paperFollowsTheMeasurementSystem()
    {
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, size);
        QLocale::setDefault(QLocale(locale));
        const QString input = makeDocument(format);
        QVERIFY2(!input.isEmpty(), "fixture could not be made");
        const QString pdf = path(format + QLatin1Char('-') + locale + QStringLiteral(".pdf"));
        DocumentPDFRenderer::render(input, format, pdf);
        QVERIFY2(pdfInfo(pdf).contains(QStringLiteral("Page size: ").leftJustified(17, QLatin1Char(' ')) + size), qPrintable(pdfInfo(pdf)));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Velmora layout check")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Second line with ümlauts")), qPrintable(text));
    }

    void htmlCharset_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::newRow("declared charset wins") << QByteArray("<html><head><meta charset=\"windows-1252\"></head>"
                                                             "<body><p>caf\xe9 \x80 5</p></body></html>");
        QTest::newRow("byte-order mark wins") << QByteArray("\xEF\xBB\xBF<html><head><meta charset=\"iso-8859-1\">"
                                                            "</head><body><p>caf\xC3\xA9 \xE2\x82\xAC 5</p></body></html>");
        QTest::newRow("undeclared reads as UTF-8") << QByteArray("<p>caf\xC3\xA9 \xE2\x82\xAC 5</p>");
    }
    void htmlCharset()
    {
        QFETCH(QByteArray, html);
        const QString input = path(QStringLiteral("charset.html"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
        file.close();
        const QString pdf = path(QStringLiteral("charset.pdf"));
        DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QString::fromUtf8("café € 5")), qPrintable(text));
    }

    void longTextWrapsAndFlowsOnto_moreThanOnePage()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "Line " + QByteArray::number(i) + " of a long document that wraps at the text width because this "
                    "sentence is far too long for one line of a Letter page.\n";
        const QString input = path(QStringLiteral("long.txt"));
        writeFile(input, text);
        const QString pdf = path(QStringLiteral("long.pdf"));
        writeFile(pdf, "stale output");
        DocumentPDFRenderer::render(input, QStringLiteral("txt"), pdf);
        QVERIFY(pdfPages(pdf) > 4);
        QVERIFY(pdfInfo(pdf).contains(QStringLiteral("612 x 792 pts")));
        // Nothing starts left of the 54-point margin: the first character's box.
        const QString bbox = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                                                QStringLiteral("1"), QStringLiteral("-l"),
                                                                                QStringLiteral("1"), pdf, QStringLiteral("-")})
                                                   .output);
        const auto word = QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\"")).match(bbox);
        QVERIFY(word.hasMatch());
        QVERIFY(qAbs(word.captured(1).toDouble() - 54.0) < 2.0);
        QVERIFY(word.captured(2).toDouble() >= 50.0);
    }

    // A preformatted line wider than the page wraps at the page's width;
    // the page's text keeps its size rather than the whole document being
    // scaled down to fit that one line.
    void aLongPreformattedLineWrapsInsteadOfShrinkingThePage_data()
    {
        QTest::addColumn<QByteArray>("pre");
        QTest::newRow("a line of code") << "<pre>const decoder = " + QByteArray("write(buffer, offset); ").repeated(60) + "</pre>";
        QTest::newRow("one unbroken token") << "<pre>" + QByteArray("0123456789abcdef").repeated(150) + "</pre>";
        QTest::newRow("in a table cell")
            << "<table border=\"1\"><tr><td>Name</td><td><pre>" + QByteArray("end(buffer) ").repeated(150)
                   + "</pre></td></tr></table>";
    }

    void aLongPreformattedLineWrapsInsteadOfShrinkingThePage()
    {
        QFETCH(QByteArray, pre);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const QByteArray head = "<html><head><style>* { font-family: 'DejaVu Sans' }</style></head><body>"
                                "<p>Body text of the page</p><pre>short()</pre>";
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString plain = path(QStringLiteral("pre-plain.html"));
        const QString wide = path(QStringLiteral("pre-%1.html").arg(tag));
        writeFile(plain, head + "</body></html>");
        writeFile(wide, head + pre + "</body></html>");
        DocumentPDFRenderer::render(plain, QStringLiteral("html"), plain + QStringLiteral(".pdf"));
        DocumentPDFRenderer::render(wide, QStringLiteral("html"), wide + QStringLiteral(".pdf"));
        const double expected = wordHeights(plain + QStringLiteral(".pdf")).value(QStringLiteral("Body"));
        const double measured = wordHeights(wide + QStringLiteral(".pdf")).value(QStringLiteral("Body"));
        QVERIFY(expected > 0);
        QVERIFY2(qAbs(measured / expected - 1) < 0.02, qPrintable(QStringLiteral("%1 against %2").arg(measured).arg(expected)));
        // Every word of the long line lies within the Letter page's margins.
        const QString bbox = QString::fromUtf8(
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), wide + QStringLiteral(".pdf"), QStringLiteral("-")}).output);
        static const QRegularExpression right(QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\""));
        int words = 0;
        for (auto it = right.globalMatch(bbox); it.hasNext(); ++words)
            QVERIFY2(it.next().captured(1).toDouble() <= 612 - 54 + 1, qPrintable(bbox.left(2000)));
        QVERIFY(words > 3);
    }

    void resourcesStayInsideTheDocumentsFolder()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTemporaryDir outside;
        const QString secret = outside.filePath(QStringLiteral("secret.png"));
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(path(QStringLiteral("inside.png"))));
        QImage green(30, 30, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(secret));

        const QString html = path(QStringLiteral("page.html"));
        writeFile(html, QStringLiteral("<html><body><p>Pictures</p><img src=\"inside.png\"><img src=\"file://%1\">"
                                       "<img src=\"%1\"><img src=\"http://127.0.0.1:%2/remote.png\"></body></html>")
                            .arg(secret)
                            .arg(server.serverPort())
                            .toUtf8());
        const QString pdf = path(QStringLiteral("page.pdf"));
        DocumentPDFRenderer::render(html, QStringLiteral("html"), pdf);
        const QByteArray listing = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).output;
        // The picture beside the document is in; the 30-pixel one from elsewhere is not.
        QVERIFY2(listing.contains(" 40    40 ") && !listing.contains(" 30    30 "), listing.constData());
        QVERIFY(!server.waitForNewConnection(200));
    }

    void layoutRunsAwayFromTheMainThread()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const QString input = makeDocument(QStringLiteral("html"));
        QStringList errors;
        auto renderTo = [&](const QString &pdf, int slot) {
            try {
                DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf);
            } catch (const std::exception &error) {
                errors[slot] = QString::fromUtf8(error.what());
            }
        };
        errors = {QString(), QString()};
        std::thread first(renderTo, path(QStringLiteral("thread-1.pdf")), 0);
        std::thread second(renderTo, path(QStringLiteral("thread-2.pdf")), 1);
        first.join();
        second.join();
        QCOMPARE(errors, (QStringList{QString(), QString()}));
        QVERIFY(pdfText(path(QStringLiteral("thread-1.pdf"))).contains(QStringLiteral("Velmora layout check")));
        QVERIFY(pdfText(path(QStringLiteral("thread-2.pdf"))).contains(QStringLiteral("Velmora layout check")));
    }

    // A CSS pixel is 1/96 inch whatever the page's resolution: 15px text is
    // as tall as 11.25pt text, whether the size is the paragraph's own or
    // comes from the page's style sheet. Each word's height is compared with
    // that of a 12pt reference word in the same document and font.
    void cssPixelSizesMeanNinetySixthsOfAnInch_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("probe");  // markup holding the words "Probe words"
        QTest::addColumn<double>("points");
        const QString paragraph = QStringLiteral("<p class=\"probe\">Probe words</p>");
        QTest::newRow("15px paragraph") << "html" << "p.probe { font-size: 15px }" << paragraph << 11.25;
        QTest::newRow("20px paragraph") << "html" << "p.probe { font-size: 20px }" << paragraph << 15.0;
        QTest::newRow("15px body shorthand") << "html" << "body { font: 15px/1.5 sans-serif }" << paragraph << 11.25;
        QTest::newRow("20px html element") << "html" << "html { font-size: 20px }" << paragraph << 15.0;
        QTest::newRow("9pt paragraph") << "html" << "p.probe { font-size: 9pt }" << paragraph << 9.0;
        QTest::newRow("15px list item") << "html" << "body { font-size: 15px }"
                                        << "<ul><li>Probe words</li></ul>" << 11.25;
        QTest::newRow("15px table cell") << "html" << "body { font-size: 15px }"
                                         << "<table><tr><td>Probe words</td><td>cell</td></tr></table>" << 11.25;
        QTest::newRow("20px span in 15px text") << "html" << "body { font-size: 15px } span { font-size: 20px }"
                                                << "<p>Some <span>Probe words</span> here</p>" << 15.0;
        QTest::newRow("15px web archive") << "webarchive" << "p.probe { font-size: 15px }" << paragraph << 11.25;
    }
    void cssPixelSizesMeanNinetySixthsOfAnInch()
    {
        QFETCH(QString, format);
        QFETCH(QString, style);
        QFETCH(QString, probe);
        QFETCH(double, points);
        // The probe comes first, so that the first block is among those read.
        const QByteArray page = "<html><head><style>" + style.toUtf8()
            + " * { font-family: 'DejaVu Sans' } p.reference { font-size: 12pt }</style></head><body>" + probe.toUtf8()
            + "<p class=\"reference\">Reference</p></body></html>";
        const QString input = path(QStringLiteral("sizes.") + format);
        if (format == QStringLiteral("html")) {
            writeFile(input, page);
        } else {
            writeFile(input, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>WebMainResource</key><dict><key>WebResourceData</key><data>" + page.toBase64()
                                 + "</data><key>WebResourceMIMEType</key><string>text/html</string>"
                                   "<key>WebResourceTextEncodingName</key><string>UTF-8</string>"
                                   "<key>WebResourceURL</key><string>file:///sizes.html</string></dict></dict></plist>\n");
        }
        const QString pdf = path(QStringLiteral("sizes-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')
                                 + QStringLiteral(".pdf"));
        DocumentPDFRenderer::render(input, format, pdf);
        const QHash<QString, double> heights = wordHeights(pdf);
        QVERIFY2(heights.contains(QStringLiteral("Reference")) && heights.contains(QStringLiteral("Probe")),
                 qPrintable(QStringList(heights.keys()).join(' ')));
        const double perPoint = heights.value(QStringLiteral("Reference")) / 12.0;
        const double measured = heights.value(QStringLiteral("Probe")) / perPoint;
        QVERIFY2(qAbs(measured - points) < 0.25, qPrintable(QStringLiteral("%1 pt").arg(measured)));
    }

    // Plain text in any of the encodings a text file comes in lays out the
    // same page: accented letters, not replacement characters.
    void plainTextEncodingsGiveTheSamePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("Caf\u00e9 d\u00e9j\u00e0 vu, na\u00efve \u00fcber \u00c5ngstr\u00f6m\n");
        QTest::newRow("Latin-1") << text.toLatin1();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 with BOM") << QByteArray(utf16(text));
    }
    void plainTextEncodingsGiveTheSamePage()
    {
        QFETCH(QByteArray, bytes);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const QString reference = path(QStringLiteral("encoding-utf8.txt"));
        writeFile(reference, QStringLiteral("Caf\u00e9 d\u00e9j\u00e0 vu, na\u00efve \u00fcber \u00c5ngstr\u00f6m\n").toUtf8());
        const QString input = path(QStringLiteral("encoding-other.txt"));
        writeFile(input, bytes);
        const QString expectedPdf = path(QStringLiteral("encoding-utf8.pdf"));
        const QString pdf = path(QStringLiteral("encoding-other.pdf"));
        DocumentPDFRenderer::render(reference, QStringLiteral("txt"), expectedPdf);
        DocumentPDFRenderer::render(input, QStringLiteral("txt"), pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Caf\u00e9 d\u00e9j\u00e0 vu, na\u00efve \u00fcber \u00c5ngstr\u00f6m")),
                 qPrintable(text));
        QVERIFY(!text.contains(QChar(0xFFFD)));
        const QImage expected = renderedPage(expectedPdf, 100);
        const QImage page = renderedPage(pdf, 100);
        QVERIFY(!expected.isNull());
        QVERIFY(page == expected);
    }

    // Tables nested a few levels keep every table, each inside the one
    // around it. A nest thirty deep, which Qt's layout would never finish,
    // is laid out as tables down to the nesting limit and as plain
    // paragraphs of the deepest cell below it, every word kept in order, and
    // the log says so.
    void nestedTablesKeepTheirText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("depth");
        for (const char *format : {"html", "docx", "odt", "wordml"}) {
            QTest::addRow("%s, 3 deep", format) << QString::fromLatin1(format) << 3;
            QTest::addRow("%s, 30 deep", format) << QString::fromLatin1(format) << 30;
        }
    }

    void nestedTablesKeepTheirText()
    {
        QFETCH(QString, format);
        QFETCH(int, depth);
        const QString input = path(QStringLiteral("nest-%1.%2").arg(depth).arg(format));
        writeFile(input, documentWith(format, nestedTables(format, depth)));
        const QString pdf = input + QStringLiteral(".pdf");
        // Written by the worker only, read once it has ended.
        auto log = std::make_shared<QStringList>();
        BackgroundWorker worker([=] {
            DocumentPDFRenderer::render(input, format, pdf, {}, [log](const QString &line) { log->append(line); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        QCOMPARE(worker.error(), QString());
        QCOMPARE(worker.outcome(), BackgroundWorker::succeeded);
        const QStringList expectedLog{QStringLiteral("Tables nested more than 8 deep (fewer where they hold much text) "
                                                     "were laid out as plain paragraphs")};
        QCOMPARE(*log, depth > TableNesting::layoutLimit ? expectedLog : QStringList());

        QStringList expected{QStringLiteral("Before")};
        for (int level = 1; level <= depth; ++level)
            expected.append(QStringLiteral("level%1").arg(level));
        expected.append(QStringLiteral("After"));
        const QList<QPair<QString, double>> words = wordLefts(pdf);
        QStringList found;
        QHash<QString, double> left;
        for (const auto &[text, x] : words) {
            // A cell narrower than its word wraps it ("level" above "3").
            if (!found.isEmpty() && found.last() == QStringLiteral("level")) {
                found.last() += text;
                left.insert(found.last(), left.take(QStringLiteral("level")));
                continue;
            }
            found.append(text);
            left.insert(text, x);
        }
        QVERIFY2(found == expected, qPrintable(found.join(QLatin1Char(' '))));
        const int tables = std::min(depth, TableNesting::layoutLimit);
        for (int level = 2; level <= tables; ++level)
            QVERIFY2(left[QStringLiteral("level%1").arg(level)] > left[QStringLiteral("level%1").arg(level - 1)] + 1,
                     qPrintable(QStringLiteral("level %1 is not inside level %2").arg(level).arg(level - 1)));
        const double deepestCell = left[QStringLiteral("level%1").arg(tables)];
        for (int level = tables + 1; level <= depth; ++level)
            QCOMPARE(qRound(left[QStringLiteral("level%1").arg(level)]), qRound(deepestCell));
    }

    // Each table laid out as paragraphs makes Qt index the document's tables
    // again, so a document of very many deep nests side by side is refused,
    // naming the limit, rather than costing minutes; as many as the limit
    // still become a PDF.
    void manyDeepNestsAreBounded_data()
    {
        QTest::addColumn<int>("nests");
        QTest::addColumn<bool>("converts");
        QTest::newRow("at the limit") << int(TableNesting::flattenLimit) << true;
        QTest::newRow("past the limit") << int(TableNesting::flattenLimit) * 4 << false;
    }

    void manyDeepNestsAreBounded()
    {
        QFETCH(int, nests);
        QFETCH(bool, converts);
        const QByteArray nest = nestedTables(QStringLiteral("html"), TableNesting::layoutLimit + 2);
        const QString input = path(QStringLiteral("nests-%1.html").arg(nests));
        writeFile(input, documentWith(QStringLiteral("html"), nest.repeated(nests)));
        const QString pdf = input + QStringLiteral(".pdf");
        BackgroundWorker worker([=] { DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf); });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        if (converts) {
            QCOMPARE(worker.error(), QString());
            QVERIFY(QFileInfo(pdf).size() > 0);
        } else {
            QCOMPARE(worker.outcome(), BackgroundWorker::failed);
            QCOMPARE(worker.error(),
                     QStringLiteral("“nests-%1.html” holds %1 tables nested too deep to lay out as tables; this converter "
                                    "lays out at most %2 such tables as plain paragraphs.")
                         .arg(nests)
                         .arg(TableNesting::flattenLimit));
            QVERIFY(!QFileInfo::exists(pdf));
        }
    }

    // A table laid out as plain paragraphs leaves the paragraphs around it
    // as they were: the empty paragraph Qt keeps after a table in a cell
    // stays a plain one rather than taking the heading, list or paragraph
    // that follows it, and text right after the table keeps its own look.
    void flatteningKeepsTheParagraphsAround_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("heading after") << QStringLiteral("<h2>after</h2>");
        QTest::newRow("empty paragraph, then heading") << QStringLiteral("<p></p><h3>after</h3>");
        QTest::newRow("list after") << QStringLiteral("<ul><li>after</li></ul>");
        QTest::newRow("nothing after") << QString();
        QTest::newRow("text right after") << QStringLiteral("<b>after</b> the table");
    }

    void flatteningKeepsTheParagraphsAround()
    {
        QFETCH(QString, after);
        QTextDocument document;
        document.setHtml(QStringLiteral("<p>Before</p><table border=\"1\"><tr><td><table border=\"1\"><tr><td>"
                                        "<p>inner</p><p style=\"font-size:20pt\">last</p></td></tr></table>%1"
                                        "</td></tr></table><h1>End</h1>")
                             .arg(after));
        struct Look {
            QString text;
            QTextBlockFormat block;
            QTextCharFormat chars;
            QTextList *list;
            bool operator==(const Look &) const = default;
        };
        // A paragraph's character format is held by the mark before it; after
        // a table, that mark is the table's closing one and names the table.
        const auto look = [](const QTextBlock &block) {
            QTextCharFormat chars = block.charFormat();
            chars.clearProperty(QTextFormat::ObjectIndex);
            return Look{block.text(), block.blockFormat(), chars, block.textList()};
        };
        QList<Look> before;
        QList<Look> following;
        QTextTable *inner = nullptr;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            auto *table = qobject_cast<QTextTable *>(document.frameAt(block.position()));
            if (table && table->parentFrame() != document.rootFrame())
                inner = table;
            else if (inner)
                following.append(look(block));
            else
                before.append(look(block));
        }
        QVERIFY(inner);
        // The paragraph holding the table's opening mark gives way to the
        // table's first paragraph.
        before.removeLast();

        QCOMPARE(TableNesting::flatten(document, 1), 1);
        QList<Look> blocks;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            blocks.append(look(block));
        const auto last = std::find_if(blocks.cbegin(), blocks.cend(),
                                       [](const Look &block) { return block.text == QStringLiteral("last"); });
        QVERIFY(last != blocks.cend());
        QCOMPARE(blocks.mid(0, before.size()), before);
        QCOMPARE(blocks.at(before.size()).text, QStringLiteral("inner"));
        QCOMPARE(last - blocks.cbegin(), before.size() + 1);
        QCOMPARE(last->chars.fontPointSize(), 20.0);
        const QList<Look> rest = blocks.mid(before.size() + 2);
        QCOMPARE(rest.size(), following.size());
        for (qsizetype i = 0; i < rest.size(); ++i) {
            QCOMPARE(rest[i].text, following[i].text);
            QCOMPARE(rest[i].block.headingLevel(), following[i].block.headingLevel());
            QCOMPARE(rest[i].block.topMargin(), following[i].block.topMargin());
            QCOMPARE(rest[i].chars.fontPointSize(), following[i].chars.fontPointSize());
            QCOMPARE(rest[i].list != nullptr, following[i].list != nullptr);
            QVERIFY(rest[i].block == following[i].block);
            QVERIFY(rest[i].chars == following[i].chars);
        }
    }

    // Laying deep tables out as plain paragraphs asks the stop question
    // before each table it replaces: a stop ends it at once with the
    // renderer's cancellation, the tables not reached left as they were.
    void flatteningAsksTheStopQuestion_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("stop before the first table") << 0;
        QTest::newRow("stop after one table") << 1;
        QTest::newRow("stop after two tables") << 2;
        QTest::newRow("no stop") << -1;
    }

    void flatteningAsksTheStopQuestion()
    {
        QFETCH(int, stopAt);
        const QString nest = QString::fromUtf8(nestedTables(QStringLiteral("html"), 3));
        QTextDocument document;
        document.setHtml(QStringLiteral("<html><body>%1</body></html>").arg(nest.repeated(3)));
        const auto deepTables = [&document] {
            int tables = 0;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                const QTextFrame *frame = document.frameAt(block.position());
                if (qobject_cast<const QTextTable *>(frame) && frame->parentFrame() != document.rootFrame()
                    && block == document.findBlock(frame->firstPosition()))
                    ++tables;
            }
            return tables;
        };
        QCOMPARE(deepTables(), 6);
        int asked = 0;
        const auto checkStop = [&] {
            if (asked++ == stopAt)
                throw CancellationError();
        };
        if (stopAt < 0) {
            QCOMPARE(TableNesting::flatten(document, 1, TableNesting::layoutBudget, checkStop), 3);
            QCOMPARE(deepTables(), 0);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 TableNesting::flatten(document, 1, TableNesting::layoutBudget, checkStop));
        // Each table replaced took the one inside it along.
        QCOMPARE(deepTables(), 6 - 2 * stopAt);
    }

    // A table of many cells is taken apart a few rows at a time, the stop
    // question asked between them, whether its cells span rows or hold
    // pictures, and again while its paragraphs are put back; every word
    // and picture stays, in reading order.
    void flatteningALargeTableAsksTheStopQuestionBetweenRows_data()
    {
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("row");
        const QString plain = QStringLiteral("<tr><td>x</td><td>y</td><td>z</td></tr>");
        QTest::newRow("cells of one row each") << QStringLiteral("<td>a</td><td>b</td><td>c</td>") << plain;
        QTest::newRow("a cell spanning rows") << QStringLiteral("<td rowspan=\"3\">a</td><td>b</td><td>c</td>") << plain;
        QTest::newRow("cells spanning rows, pictures in cells")
            << QStringLiteral("<td rowspan=\"3\">a</td><td>b</td><td>c</td>")
            << QStringLiteral("<tr><td>x <img src=\"p.png\"></td><td rowspan=\"2\">y</td><td>z</td></tr>");
    }

    void flatteningALargeTableAsksTheStopQuestionBetweenRows()
    {
        QFETCH(QString, firstRow);
        QFETCH(QString, row);
        QTextDocument document;
        document.setHtml(QStringLiteral("<table><tr>%1</tr>%2</table>").arg(firstRow, row.repeated(5000)));
        const auto words = [&document] {
            return document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        };
        const QStringList before = words();
        int whileTable = 0;
        int afterTable = 0;
        const auto checkStop = [&] { ++(document.rootFrame()->childFrames().isEmpty() ? afterTable : whileTable); };
        QCOMPARE(TableNesting::flatten(document, TableNesting::layoutLimit, 0, checkStop), 1);
        QVERIFY(document.rootFrame()->childFrames().isEmpty());
        QVERIFY2(whileTable > 1, qPrintable(QString::number(whileTable)));
        QVERIFY2(afterTable > 1, qPrintable(QString::number(afterTable)));
        QCOMPARE(document.toPlainText().count(QLatin1Char('x')), 5000);
        QCOMPARE(words(), before);
    }

    // Stop asked for while a long layout runs ends the conversion as
    // cancelled, with no PDF left, on the routes that end in our own layout:
    // the layout asks the stop question between the tables of the body, and
    // keeps each of those, which Qt lays out in one call, short. Stop is
    // asked once the worker has had seconds of processor time, long past
    // reading and short of the layout's end.
    void stopEndsALongLayout_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("body");
        const QByteArray nest = nestedTables(QStringLiteral("html"), TableNesting::layoutLimit,
                                             QByteArray("lorem ipsum dolor sit amet ").repeated(200));
        QTest::newRow("html, tables side by side") << QStringLiteral("html") << nest.repeated(100);
        QTest::newRow("eml, tables side by side") << QStringLiteral("eml") << nest.repeated(100);
        // A table of the body holding a hundred nests, laid out as tables
        // only as deep as a second's work allows, then twenty holding as
        // much work as that each.
        const QByteArray rows = "<tr><td>" + nest + "</td></tr>";
        const QByteArray shallowRows = "<tr><td>" + nestedTables(QStringLiteral("html"), TableNesting::layoutLimit - 1) + "</td></tr>";
        QTest::newRow("html, tables in one table")
            << QStringLiteral("html")
            << "<table border=\"1\">" + rows.repeated(100) + "</table>"
                   + ("<table border=\"1\">" + shallowRows.repeated(50) + "</table>").repeated(20);
    }

    void stopEndsALongLayout()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, body);
        const QString input = path(QStringLiteral("long-layout.") + format);
        if (format == QStringLiteral("eml"))
            writeFile(input, "From: a@example.com\r\nSubject: Tables\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                             "<html><body>" + body + "</body></html>\r\n");
        else
            writeFile(input, "<html><body>" + body + "</body></html>");
        const QString output = path(QStringLiteral("long-layout-%1.pdf").arg(QTest::currentDataTag()));
        std::stop_source stop;
        StepContext context;
        context.stopToken = stop.get_token();
        BackgroundWorker worker([=] { ConversionEngine::runPlannedStep(format, QStringLiteral("pdf"), input, output, context); });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running || worker.processorSeconds() > 3, hangBound);
        stop.request_stop();
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, 30000);
        QCOMPARE(worker.error(), QString());
        QCOMPARE(worker.outcome(), BackgroundWorker::cancelled);
        QVERIFY(!QFileInfo::exists(output));
    }

    // Stop asked for once the work is well under way is answered within a
    // few seconds, wherever the work is: taking apart a long table whose
    // cells span rows and hold a table, or our own readers reading a large
    // Word or RTF table.
    void stopIsAnsweredWithinSeconds_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("begun");  // processor seconds by which the work is past reading the file
        QByteArray spans = "<html><body><table border=\"1\"><tr><td rowspan=\"2\">a</td><td><table><tr><td>n</td></tr>"
                           "</table></td></tr>";
        // Pages of text after the table keep the work going long past it.
        spans += ("<tr>" + QByteArray("<td>x</td>").repeated(8) + "</tr>").repeated(20000) + "</table>"
                 + QByteArray("<p>lorem ipsum dolor sit amet, consectetur adipiscing elit</p>").repeated(80000)
                 + "</body></html>";
        QTest::newRow("html, a row span and a table in a cell") << QStringLiteral("html") << spans << 7.0;
        const QByteArray wordRow = "<w:tr>" + QByteArray("<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>").repeated(100) + "</w:tr>";
        QTest::newRow("docx, a table of 2,000 rows")
            << QStringLiteral("docx")
            << DocumentPackages::docx("<w:tbl><w:tblGrid>" + QByteArray("<w:gridCol w:w=\"50\"/>").repeated(100)
                                      + "</w:tblGrid>" + wordRow.repeated(2000) + "</w:tbl>")
            << 1.0;
        const QByteArray rtfRow = "\\trowd" + QByteArray("\\cellx100").repeated(100) + QByteArray("\\intbl x\\cell").repeated(100) + "\\row ";
        QTest::newRow("rtf, a table of 2,000 rows") << QStringLiteral("rtf") << "{\\rtf1 " + rtfRow.repeated(2000) + "\\pard}" << 1.0;
    }

    void stopIsAnsweredWithinSeconds()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        QFETCH(double, begun);
        const QString input = path(QStringLiteral("stop-soon.") + format);
        writeFile(input, content);
        const QString output = path(QStringLiteral("stop-soon-%1.pdf").arg(format));
        std::stop_source stop;
        const std::stop_token token = stop.get_token();
        BackgroundWorker worker([=] { DocumentPDFRenderer::render(input, format, output, token); });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running || worker.processorSeconds() > begun, hangBound);
        QCOMPARE(worker.outcome(), BackgroundWorker::running);
        stop.request_stop();
        QElapsedTimer asked;
        asked.start();
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        QVERIFY2(asked.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(asked.elapsed())));
        QCOMPARE(worker.outcome(), BackgroundWorker::cancelled);
        QVERIFY(!QFileInfo::exists(output));
    }

    // A table's grid is its rows times its columns: a row spanning rows
    // ahead pushes the cells below it a column right, and a wide row widens
    // every row, so a page of a few kilobytes can ask Qt for millions of
    // cells, which it builds and lays out in calls nothing stops. Such a
    // document is refused, naming the limit, before anything is built: by
    // the time Stop is asked, once the worker has had seconds of processor
    // time, it has failed so, and no PDF is left.
    void tablesOfMadeUpCellsAreRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QByteArray staircase;
        for (int row = 0; row < 1000; ++row)
            staircase += "<tr><td rowspan=\"100000\">r" + QByteArray::number(row) + "</td></tr>";
        const QByteArray stairs = "<html><body><table border=\"1\">" + staircase + "</table></body></html>";
        QTest::newRow("html, spans past the last row") << QStringLiteral("html") << stairs;
        QTest::newRow("html, a wide row above short ones")
            << QStringLiteral("html")
            << "<html><body><table border=\"1\"><tr><td colspan=\"2000\">wide</td></tr>"
                   + QByteArray("<tr><td>x</td></tr>").repeated(1000) + "</table></body></html>";
        QTest::newRow("eml, spans past the last row")
            << QStringLiteral("eml")
            << "From: a@example.com\r\nSubject: Steps\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + stairs + "\r\n";
        QTest::newRow("docx, short rows under a wide grid")
            << QStringLiteral("docx")
            << DocumentPackages::docx("<w:tbl><w:tblGrid>" + QByteArray("<w:gridCol w:w=\"10\"/>").repeated(512) + "</w:tblGrid>"
                                      + QByteArray("<w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr>").repeated(2000)
                                      + "</w:tbl>");
        QTest::newRow("rtf, short rows under a wide row")
            << QStringLiteral("rtf")
            << "{\\rtf1 \\trowd" + QByteArray("\\cellx100").repeated(500) + "\\intbl a\\cell\\row "
                   + QByteArray("\\trowd\\cellx100\\intbl x\\cell\\row ").repeated(2000) + "\\pard}";
    }

    void tablesOfMadeUpCellsAreRefused()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        const QString input = path(QStringLiteral("made-up.") + format);
        writeFile(input, content);
        const QString output = path(QStringLiteral("made-up-%1.pdf").arg(format));
        std::stop_source stop;
        StepContext context;
        context.stopToken = stop.get_token();
        // Mail goes through its HTML; the others straight to our layout.
        BackgroundWorker worker([=] {
            if (format == QStringLiteral("eml"))
                ConversionEngine::runPlannedStep(format, QStringLiteral("pdf"), input, output, context);
            else
                DocumentPDFRenderer::render(input, format, output, context.stopToken);
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running || worker.processorSeconds() > 3, hangBound);
        stop.request_stop();
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, 30000);
        QCOMPARE(worker.outcome(), BackgroundWorker::failed);
        QVERIFY2(worker.error().contains(TableCells::refusal()), qPrintable(worker.error()));
        QVERIFY(!QFileInfo::exists(output));
    }

    // Qt builds all of a page's cells in one call, written out or left
    // unclosed: a document of more cells than the limit is refused, naming
    // it, before Qt or our readers build them, and memory stays bounded.
    void tooManyCellsAreRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("megabytes");  // the most the process may grow by
        QTest::newRow("html, 11 MB of cells left unclosed")
            << QStringLiteral("html") << "<html><body><table><tr>" + QByteArray("<td>x").repeated(2200000) << qint64(800);
        QTest::newRow("html, rows of closed cells")
            << QStringLiteral("html")
            << "<html><body><table>" + ("<tr>" + QByteArray("<td>x</td>").repeated(10) + "</tr>").repeated(30000)
                   + "</table></body></html>"
            << qint64(800);
        const QByteArray wordRow = "<w:tr>" + QByteArray("<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>").repeated(500) + "</w:tr>";
        QTest::newRow("docx, a table of 2,000 × 500")
            << QStringLiteral("docx")
            << DocumentPackages::docx("<w:tbl><w:tblGrid>" + QByteArray("<w:gridCol w:w=\"10\"/>").repeated(500)
                                      + "</w:tblGrid>" + wordRow.repeated(2000) + "</w:tbl>")
            << qint64(1000);
        const QByteArray rtfRow = "\\trowd" + QByteArray("\\cellx10").repeated(500) + QByteArray("\\intbl x\\cell").repeated(500) + "\\row ";
        QTest::newRow("rtf, a table of 2,000 × 500")
            << QStringLiteral("rtf") << "{\\rtf1 " + rtfRow.repeated(2000) + "\\pard}" << qint64(1000);
    }

    void tooManyCellsAreRefused()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        QFETCH(qint64, megabytes);
        const QString input = path(QStringLiteral("many-cells.") + format);
        writeFile(input, content);
        content.clear();
        const QString output = path(QStringLiteral("many-cells-%1.pdf").arg(format));
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmRSS");
        BackgroundWorker worker([=] { DocumentPDFRenderer::render(input, format, output); });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        QCOMPARE(worker.outcome(), BackgroundWorker::failed);
        QVERIFY2(worker.error().contains(TableCells::sizeRefusal()), qPrintable(worker.error()));
        QVERIFY(!QFileInfo::exists(output));
        const qint64 grown = (statusKilobytes("VmHWM") - before) / 1024;
        QVERIFY2(grown < megabytes, qPrintable(QStringLiteral("%1 MB").arg(grown)));
    }

    // Tables whose cells span rows and columns keep their grid: a cell
    // spanning rows leaves the rows below it to the columns right of it,
    // one spanning columns takes their width, and a span reaching past the
    // last row ends there. A staircase of such spans, within the limit,
    // keeps its steps.
    void tablesWithSpansKeepTheirLayout()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QByteArray steps;
        for (int row = 0; row < 12; ++row)
            steps += "<tr><td rowspan=\"1000\">s" + QByteArray::number(row) + "</td></tr>";
        const QString input = path(QStringLiteral("spans.html"));
        writeFile(input, "<html><body><table border=\"1\" cellpadding=\"4\">"
                         "<tr><td rowspan=\"2\">Alpha</td><td>Bravo</td><td>Charlie</td></tr>"
                         "<tr><td>Delta</td><td>Echo</td></tr>"
                         "<tr><td colspan=\"2\">Foxtrot</td><td>Golf</td></tr>"
                         "<tr><td rowspan=\"9\">Hotel</td><td colspan=\"2\">India</td></tr>"
                         "</table><p>Between</p><table border=\"1\">" + steps + "</table></body></html>");
        const QString pdf = path(QStringLiteral("spans.pdf"));
        auto log = std::make_shared<QStringList>();
        DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf, {}, [log](const QString &line) { log->append(line); });
        QCOMPARE(*log, QStringList());
        const QHash<QString, QPointF> at = wordPlaces(pdf);
        QStringList words{"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Between"};
        for (int row = 0; row < 12; ++row)
            words.append(QStringLiteral("s%1").arg(row));
        for (const QString &word : words)
            QVERIFY2(at.contains(word), qPrintable(word));
        const auto sameColumn = [&](const QString &a, const QString &b) { return qAbs(at[a].x() - at[b].x()) < 1; };
        const auto sameRow = [&](const QString &a, const QString &b) { return qAbs(at[a].y() - at[b].y()) < 1; };
        QVERIFY(sameColumn("Alpha", "Foxtrot") && sameColumn("Alpha", "Hotel"));
        QVERIFY(sameColumn("Bravo", "Delta") && sameColumn("Bravo", "India"));
        QVERIFY(sameColumn("Charlie", "Echo") && sameColumn("Charlie", "Golf"));
        QVERIFY(at["Bravo"].x() > at["Alpha"].x() + 1 && at["Charlie"].x() > at["Bravo"].x() + 1);
        QVERIFY(sameRow("Alpha", "Bravo") && sameRow("Bravo", "Charlie") && sameRow("Delta", "Echo"));
        QVERIFY(sameRow("Foxtrot", "Golf") && sameRow("Hotel", "India"));
        QVERIFY(at["Delta"].y() > at["Bravo"].y() + 1 && at["Foxtrot"].y() > at["Delta"].y() + 1);
        QVERIFY(at["Hotel"].y() > at["Foxtrot"].y() + 1 && at["Between"].y() > at["Hotel"].y() + 1);
        for (int row = 1; row < 12; ++row) {
            const QString step = QStringLiteral("s%1").arg(row);
            const QString above = QStringLiteral("s%1").arg(row - 1);
            QVERIFY2(at[step].x() > at[above].x() + 1 && at[step].y() > at[above].y() + 1, qPrintable(step));
        }
    }

    // A table of the body too large for one layout call is cut into tables
    // of a few rows each, the stop question asked between them: each repeats
    // the header rows and takes the same column widths, and every word stays
    // in reading order. Rows that a span ties together stay in one slice; a
    // table holding tables, or one whose spans tie more rows than a slice
    // may hold, is laid out as paragraphs instead.
    void aLargeTableIsCutIntoSlicesOfRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("sliced");
        QTest::addColumn<QString>("header");  // the word each slice starts with, if the table has a header
        QString rows;
        for (int row = 0; row < 600; ++row)
            rows += QStringLiteral("<tr><td>r%1a</td><td>r%1b</td><td>r%1c</td><td>r%1d</td></tr>").arg(row);
        QTest::newRow("plain rows") << QStringLiteral("<table border=\"1\">%1</table>").arg(rows) << true << QString();
        QTest::newRow("a header row")
            << QStringLiteral("<table border=\"1\"><thead><tr><th>Head</th><th>b</th><th>c</th><th>d</th></tr></thead>"
                              "<tbody>%1</tbody></table>")
                   .arg(rows)
            << true << QStringLiteral("Head");
        QString paired;
        for (int row = 0; row < 600; row += 2)
            paired += QStringLiteral("<tr><td rowspan=\"2\">p%1</td><td>r%1b</td><td colspan=\"2\">r%1c</td></tr>"
                                     "<tr><td>r%2b</td><td>r%2c</td><td>r%2d</td></tr>")
                          .arg(row)
                          .arg(row + 1);
        QTest::newRow("rows paired by spans") << QStringLiteral("<table border=\"1\">%1</table>").arg(paired) << true
                                              << QString();
        QString steps;
        for (int row = 0; row < 300; ++row)
            steps += QStringLiteral("<tr><td rowspan=\"1000\">s%1</td></tr>").arg(row);
        QTest::newRow("spans tying every row") << QStringLiteral("<table border=\"1\">%1</table>").arg(steps) << false
                                               << QString();
        QTest::newRow("a table in a cell")
            << QStringLiteral("<table border=\"1\"><tr><td><table><tr><td>inner</td></tr></table></td></tr>%1</table>")
                   .arg(rows)
            << false << QString();
    }

    void aLargeTableIsCutIntoSlicesOfRows()
    {
        QFETCH(QString, table);
        QFETCH(bool, sliced);
        QFETCH(QString, header);
        QTextDocument document;
        document.setHtml(QStringLiteral("<html><body><p>Before</p>%1<p>After</p></body></html>").arg(table));
        const auto words = [&document] {
            return document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        };
        const QStringList before = words();
        const int columns = qobject_cast<QTextTable *>(document.rootFrame()->childFrames().first())->columns();
        int asked = 0;
        constexpr qint64 budget = 20000;
        QCOMPARE(TableNesting::flatten(document, TableNesting::layoutLimit, budget, [&] { ++asked; }), sliced ? 0 : 1);
        const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
        if (!sliced) {
            QVERIFY(frames.isEmpty());
            QCOMPARE(words(), before);
            return;
        }
        QVERIFY2(frames.size() > 5, qPrintable(QString::number(frames.size())));
        QVERIFY(asked >= frames.size());
        QList<QTextLength> widths;
        for (QTextFrame *frame : frames) {
            const auto *slice = qobject_cast<QTextTable *>(frame);
            QVERIFY(slice);
            QCOMPARE(slice->columns(), columns);
            if (widths.isEmpty())
                widths = slice->format().columnWidthConstraints();
            QCOMPARE(slice->format().columnWidthConstraints(), widths);
            if (!header.isEmpty()) {
                QCOMPARE(slice->format().headerRowCount(), 1);
                QCOMPARE(slice->cellAt(0, 0).firstCursorPosition().block().text(), header);
            }
            // Each slice's work is within the budget: a few dozen rows here.
            QVERIFY2(slice->rows() < 60, qPrintable(QString::number(slice->rows())));
        }
        QCOMPARE(widths.size(), columns);
        // The header once, at the top, and otherwise every word in order.
        QStringList after = words();
        if (!header.isEmpty()) {
            QCOMPARE(after.count(header), frames.size());
            const qsizetype first = after.indexOf(header);
            after.removeAll(header);
            after.insert(first, header);
            for (int column = 1; column < columns; ++column) {
                const QString name = QString(QLatin1Char('a' + column));
                after.removeAll(name);
                after.insert(first + column, name);
            }
        }
        QCOMPARE(after, before);
    }

    // A table of the body is laid out in one call that nothing stops, so it
    // too is kept within the layout's work: one of too many cells covered by
    // spans is laid out as plain paragraphs, every word kept in reading
    // order, and the log says so; a smaller one, or a long one cut into
    // slices of rows, stays a table.
    void aTableTooLargeForOneCallIsLaidOutAsParagraphs_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("words");  // some of its words, in reading order
        QTest::addColumn<bool>("flattened");
        const auto grid = [](int rows) {
            QByteArray table = "<table border=\"1\">";
            for (int row = 0; row < rows; ++row) {
                table += "<tr>";
                for (int column = 0; column < 6; ++column)
                    table += "<td>r" + QByteArray::number(row) + "c" + QByteArray::number(column) + "</td>";
                table += "</tr>";
            }
            return table + "</table>";
        };
        const QStringList cells{"r0c0", "r0c1", "r0c5", "r1c0", "r1c1"};
        QTest::newRow("a long table, laid out in slices") << grid(6000) << cells << false;
        QTest::newRow("a shorter table") << grid(1000) << cells << false;
        QByteArray steps = "<table border=\"1\">";
        for (int row = 0; row < 300; ++row)
            steps += "<tr><td rowspan=\"1000\">s" + QByteArray::number(row) + "</td></tr>";
        QTest::newRow("a staircase of spans") << steps + "</table>" << QStringList{"s0", "s1", "s299"} << true;
    }

    void aTableTooLargeForOneCallIsLaidOutAsParagraphs()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, words);
        QFETCH(bool, flattened);
        const QString input = path(QStringLiteral("large-%1.html").arg(QTest::currentDataTag()).replace(' ', '-'));
        writeFile(input, "<html><body><p>Before</p>" + table + "<p>After</p></body></html>");
        const QString pdf = input + QStringLiteral(".pdf");
        auto log = std::make_shared<QStringList>();
        BackgroundWorker worker([=] {
            DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf, {}, [log](const QString &line) { log->append(line); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        QCOMPARE(worker.error(), QString());
        QCOMPARE(*log, flattened ? QStringList{QStringLiteral("Tables too large to lay out as one piece were laid out as plain paragraphs")}
                                 : QStringList());
        // pdftotext may read a table column by column; the order a reader
        // sees is the page's, top to bottom, then left to right.
        const QList<QPair<QString, double>> lefts = wordsInPageOrder(pdf);
        QStringList found;
        QHash<QString, double> left;
        for (const auto &[word, x] : lefts) {
            if (word == QStringLiteral("Before") || word == QStringLiteral("After") || words.contains(word)) {
                found.append(word);
                left.insert(word, x);
            }
        }
        QCOMPARE(found, QStringList{QStringLiteral("Before")} + words + QStringList{QStringLiteral("After")});
        // As paragraphs every word starts at the margin; in a table the
        // second cell of a row starts right of the first.
        QCOMPARE(qAbs(left[words[1]] - left[words[0]]) < 1, flattened);
    }

    // A long honest table comes out as a table on every page: each slice
    // starts with the header row, and a column starts at the same place on
    // every page.
    void aLongTableStaysATableOnEveryPage()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QByteArray table = "<table border=\"1\" cellspacing=\"0\"><thead><tr>";
        for (int column = 0; column < 8; ++column)
            table += "<th>Head" + QByteArray::number(column) + "</th>";
        table += "</tr></thead><tbody>";
        for (int row = 0; row < 5000; ++row) {
            table += "<tr>";
            for (int column = 0; column < 8; ++column)
                table += "<td>r" + QByteArray::number(row) + "c" + QByteArray::number(column) + "</td>";
            table += "</tr>";
        }
        const QString input = path(QStringLiteral("long-table.html"));
        writeFile(input, "<html><body><p>Before</p>" + table + "</tbody></table><p>After</p></body></html>");
        const QString pdf = input + QStringLiteral(".pdf");
        auto log = std::make_shared<QStringList>();
        BackgroundWorker worker([=] {
            DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf, {}, [log](const QString &line) { log->append(line); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.outcome() != BackgroundWorker::running, hangBound);
        QCOMPARE(worker.error(), QString());
        QCOMPARE(*log, QStringList());
        QHash<int, QList<double>> lefts;  // by column
        int heads = 0;
        int cells = 0;
        static const QRegularExpression cell(QStringLiteral("^r(\\d+)c(\\d)$"));
        for (const auto &[word, x] : wordsInPageOrder(pdf)) {
            if (word == QStringLiteral("Head0"))
                ++heads;
            if (const auto match = cell.match(word); match.hasMatch()) {
                lefts[match.captured(2).toInt()].append(x);
                ++cells;
            }
        }
        QCOMPARE(cells, 5000 * 8);
        QVERIFY2(heads > 1, qPrintable(QString::number(heads)));
        for (int column = 1; column < 8; ++column) {
            const auto [least, most] = std::minmax_element(lefts[column].cbegin(), lefts[column].cend());
            QVERIFY(*least > lefts[column - 1].first() + 10);
            QVERIFY2(*most - *least < 1, qPrintable(QStringLiteral("column %1: %2 to %3").arg(column).arg(*least).arg(*most)));
        }
    }

    void unreadableDocumentLeavesTheOutputAlone()
    {
        const QString input = path(QStringLiteral("broken.docx"));
        writeFile(input, "not a zip archive");
        const QString pdf = path(QStringLiteral("broken.pdf"));
        writeFile(pdf, "keep me");
        QVERIFY_THROWS_EXCEPTION(std::exception, DocumentPDFRenderer::render(input, QStringLiteral("docx"), pdf));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }
};

VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestDocumentRenderer)
#include "tst_documentrenderer.moc"
