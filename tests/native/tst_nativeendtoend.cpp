// The in-process converters reached through the conversion driver, as the
// application converts a file, with the program's own theme applied.
#include "NativeFixtures.h"

#include "core/ConversionEngine.h"
#include "core/catalog/Conversion.h"
#include "documents/DocumentPackages.h"
#include "support/ProgramTheme.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace NativeFixtures;

namespace {

// A page without a style of its own: a heading and a paragraph.
const QByteArray plainPage = "<html><body><h1>Apple pie</h1><p>This is a simple recipe for a pie.</p></body></html>";

// Wraps `page` as the main resource of a web archive property list: the page travels
// base64-encoded in the data element, marked as UTF-8 HTML, with a file URL as its address.
QByteArray webArchive(const QByteArray &page)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>WebMainResource</key><dict>"
           "<key>WebResourceData</key><data>" + page.toBase64() + "</data><key>WebResourceMIMEType</key>"
           "<string>text/html</string><key>WebResourceTextEncodingName</key><string>UTF-8</string>"
           "<key>WebResourceURL</key><string>file:///recipe.html</string></dict></dict></plist>\n";
}

// Builds a single-part MIME message whose whole body is `html`; every header line ends in CRLF,
// and the empty line after Content-Type separates the headers from the body.
QByteArray email(const QByteArray &html)
{
    return "From: Ann <ann@example.org>\r\nTo: Bo <bo@example.org>\r\nSubject: Recipe\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n";
}

// The conversion as the catalog lists it: `route` from its source to its target.
Conversion routed(const QStringList &route)
{
    // For {"html", "pdf", "png"} the id is "html-to-png", the source is html and the target is
    // png, while the route keeps pdf as the step between them; every conversion made here is filed
    // under the document category.
    Conversion conversion;
    conversion.source = route.first();
    conversion.target = route.last();
    conversion.id = conversion.source + QStringLiteral("-to-") + conversion.target;
    conversion.route = route;
    conversion.category = QStringLiteral("document");
    return conversion;
}

// The bands of rows of `image` holding ink (a pixel darker than mid-grey),
// top to bottom, by height in pixels.
QList<int> inkBands(const QImage &image)
{
    // Converting to 8-bit grey gives one byte per pixel, so each scan line can be tested directly
    // against the midpoint 128.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // For rows ink, ink, blank, ink the loop closes a band of 2 at the blank row, and the check
    // after the loop adds the last band of 1, giving {2, 1}. An image with no ink, or no rows,
    // gives an empty list.
    QList<int> bands;
    int run = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        const bool ink = std::any_of(line, line + grey.width(), [](uchar value) { return value < 128; });
        if (ink) {
            ++run;
        } else if (run > 0) {
            bands.append(run);
            run = 0;
        }
    }
    // A band that runs to the bottom edge is never closed inside the loop, so it is added here.
    if (run > 0)
        bands.append(run);
    return bands;
}

int pdfPages(const QString &pdf)
{
    // Reads the page count from the "Pages:" line that pdfinfo prints for the file.
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}).output);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Returns 0 when the output has no such line, which callers then treat as a failed count.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

class TestNativeEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Caches the value measured by boxPerPoint(); 0 means it has not been measured yet, or the
    // measurement found no word.
    double m_boxPerPoint = 0;
    // Every file the tests write goes under the temporary directory, which is removed along with
    // it.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Converts `input` along `conversion`'s route with `tools` working; the
    // output, with the log's lines in `lines`.
    QString convert(const QString &input, const Conversion &conversion, const QStringList &tools, QStringList *lines)
    {
        // The folder is named after both the input file and the target, for example
        // "out-recipe.html-pdf", so two rows that write inputs of the same name never share an
        // output folder.
        const QString folder = path(QStringLiteral("out-") + QFileInfo(input).fileName() + QLatin1Char('-')
                                    + conversion.target);
        QDir().mkpath(folder);
        // The log callback collects every line for the caller's checks, and the progress callback
        // discards what it is given.
        return ConversionEngine::convert(input, conversion, folder, QSet<QString>(tools.begin(), tools.end()), {},
                                         [lines](const QString &line) { lines->append(line); }, [](double) {});
    }

    // The height of a word's box per point of its size, in the documents'
    // default font family: a 12-point word laid out as the others are.
    double boxPerPoint()
    {
        // Only the first call converts the reference page; later calls reuse the cached ratio.
        if (m_boxPerPoint > 0)
            return m_boxPerPoint;
        const QString input = path(QStringLiteral("reference/reference.html"));
        writeFile(input, "<html><body><p style=\"font-size: 12pt\">Reference</p></body></html>");
        QStringList lines;
        const QString pdf = convert(input, routed({QStringLiteral("html"), QStringLiteral("pdf")}), {}, &lines);
        // The reference word is set at 12 points, so its box height divided by 12 gives units per
        // point; a box 16.8 tall gives 1.4. If the word is missing the result is 0, and the check
        // in textIsLaidOutInPoints fails.
        m_boxPerPoint = wordHeights(pdf).value(QStringLiteral("Reference")) / 12.0;
        return m_boxPerPoint;
    }

private slots:
    // An empty expectedLine means the row checks no particular log line.
    void routes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedLine");
        QTest::addColumn<QStringList>("tools");  // the working tools of the conversion
        const QStringList none;
        QTest::newRow("pdf to txt") << "pdf" << "txt" << "" << none;
        QTest::newRow("pdf to md") << "pdf" << "md" << "" << none;
        // Only this row reports the zip tool as working, which the cbz route needs.
        QTest::newRow("pdf to cbz") << "pdf" << "cbz" << "Rendering 1 page as images" << QStringList{QStringLiteral("zip")};
        QTest::newRow("txt to pdf") << "txt" << "pdf" << "Laying out sample.txt as PDF" << none;
        QTest::newRow("png to ico") << "png" << "ico" << "Drawing icon sizes 256 to 16 from 64x64" << none;
        QTest::newRow("png to html") << "png" << "html" << "Embedding sample.png in a web page" << none;
    }
    void routes()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, expectedLine);
        QFETCH(QStringList, tools);
        // Inputs are shared by rows that have the same source and are created only when missing,
        // so "pdf to txt" and "pdf to md" use the same sample.pdf.
        const QString input = path(QStringLiteral("sample.") + source);
        if (!QFile::exists(input)) {
            if (source == QStringLiteral("pdf")) {
                writeTextPdf(input, {QStringLiteral("End to end text")});
            } else if (source == QStringLiteral("txt")) {
                QFile f(input);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("End to end text\n");
            } else {
                // The 64 by 64 size is what the "png to ico" row's expected log line reports.
                QImage image(64, 64, QImage::Format_ARGB32);
                image.fill(Qt::darkGreen);
                QVERIFY(image.save(input));
            }
        }
        Conversion conversion;
        conversion.id = source + QLatin1Char('-') + target;
        conversion.source = source;
        conversion.target = target;
        conversion.route = {source, target};

        QStringList lines;
        // Each target gets its own output folder, path(target).
        const QString output = ConversionEngine::convert(input, conversion, path(target),
                                                         QSet<QString>(tools.begin(), tools.end()), {},
                                                         [&](const QString &line) { lines.append(line); }, [](double) {});
        // The output is named after the input's base name followed by "-converted." and the target
        // extension.
        QCOMPARE(QFileInfo(output).fileName(), QStringLiteral("sample-converted.") + target);
        QVERIFY(QFileInfo(output).size() > 0);
        if (!expectedLine.isEmpty())
            QVERIFY2(lines.contains(expectedLine), qPrintable(lines.join(QLatin1Char('\n'))));
        // Only the text targets are checked for the words themselves; for the others, a non-empty
        // file and the log line are checked.
        if (target == QStringLiteral("txt") || target == QStringLiteral("md")) {
            QFile f(output);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("End to end text"));
        }
    }

    // Text a document gives no size comes out at the size of a page a
    // browser shows without a style (12 points; plain text at the layout's
    // own 11), inside the program whose own font is sized in pixels; sizes a
    // document gives in points stay. Heights are measured in the PDF.
    void textIsLaidOutInPoints_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("word");
        // low and high bound the measured size in points, both inclusive.
        QTest::addColumn<double>("low");   // points
        QTest::addColumn<double>("high");
        const QByteArray wordBody = "<w:p><w:r><w:t>This is a simple recipe for a pie.</w:t></w:r></w:p>";
        // w:sz counts half-points, so 36 makes the heading 18 points, which the docx heading row
        // bounds to 17.5 to 18.5.
        const QByteArray docx = DocumentPackages::docx("<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr>"
                                                       "<w:t>Apple pie</w:t></w:r></w:p>" + wordBody);
        const QByteArray odt = DocumentPackages::odt("<text:h text:outline-level=\"1\">Apple pie</text:h>"
                                                     "<text:p>This is a simple recipe for a pie.</text:p>");
        // RTF's \fs also counts half-points: \fs36 gives an 18-point heading.
        const QByteArray rtf = "{\\rtf1\\ansi {\\b\\fs36 Apple pie}\\par This is a simple recipe for a pie.\\par}";
        // html and htm rows are the same document under two extensions.
        for (const char *format : {"html", "htm"}) {
            QTest::addRow("%s body", format) << format << plainPage << "simple" << 11.5 << 12.5;
            QTest::addRow("%s heading", format) << format << plainPage << "Apple" << 18.0 << 30.0;
        }
        QTest::newRow("webarchive body") << "webarchive" << webArchive(plainPage) << "simple" << 11.5 << 12.5;
        QTest::newRow("webarchive heading") << "webarchive" << webArchive(plainPage) << "Apple" << 18.0 << 30.0;
        // The e-mail page sets its text at 15 CSS pixels.
        QTest::newRow("eml body") << "eml" << email(plainPage) << "simple" << 10.75 << 11.75;
        QTest::newRow("eml heading") << "eml" << email(plainPage) << "Apple" << 18.0 << 30.0;
        QTest::newRow("eml header") << "eml" << email(plainPage) << "Recipe" << 10.75 << 11.75;
        QTest::newRow("docx body") << "docx" << docx << "simple" << 11.5 << 12.5;
        QTest::newRow("docx heading") << "docx" << docx << "Apple" << 17.5 << 18.5;
        QTest::newRow("odt body") << "odt" << odt << "simple" << 11.5 << 12.5;
        // The odt heading is given a wide range, from body size up to 30 points.
        QTest::newRow("odt heading") << "odt" << odt << "Apple" << 11.5 << 30.0;
        QTest::newRow("rtf body") << "rtf" << rtf << "simple" << 11.5 << 12.5;
        QTest::newRow("rtf heading") << "rtf" << rtf << "Apple" << 17.5 << 18.5;
        // Plain text has no markup, so only the layout's own 11-point size applies.
        QTest::newRow("txt") << "txt" << QByteArray("Apple pie\n\nThis is a simple recipe for a pie.\n") << "simple"
                             << 10.5 << 11.5;
        // Sizes the document states in points.
        QTest::newRow("html 9pt") << "html" << QByteArray("<p style=\"font-size: 9pt\">A simple note.</p>") << "simple"
                                  << 8.5 << 9.5;
        // w:sz 18 half-points gives 9 points.
        QTest::newRow("docx 9pt") << "docx"
                                  << DocumentPackages::docx("<w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
                                                            "<w:t>A simple note.</w:t></w:r></w:p>")
                                  << "simple" << 8.5 << 9.5;
        QTest::newRow("odt 9pt") << "odt"
                                 << DocumentPackages::odt("<text:p text:style-name=\"P1\">A simple note.</text:p>",
                                                          "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                                                          "<style:text-properties fo:font-size=\"9pt\"/></style:style>")
                                 << "simple" << 8.5 << 9.5;
        // \fs18 half-points gives 9 points.
        QTest::newRow("rtf 9pt") << "rtf" << QByteArray("{\\rtf1\\ansi\\fs18 A simple note.\\par}") << "simple" << 8.5
                                 << 9.5;
    }
    void textIsLaidOutInPoints()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, document);
        QFETCH(QString, word);
        QFETCH(double, low);
        QFETCH(double, high);
        // The program's font must be sized in pixels, so a document picking up that font instead
        // of a point size would measure wrong.
        QVERIFY(QApplication::font().pixelSize() > 0);
        const double perPoint = boxPerPoint();
        // A ratio this small means the reference word was missing or badly measured, which would
        // skew every row.
        QVERIFY(perPoint > 0.5);
        // The data tag names the folder, with its spaces turned into dashes, for example
        // "sizes-html-body", so rows never overwrite each other's input.
        const QString input = path(QStringLiteral("sizes-%1/recipe.%2").arg(QTest::currentDataTag()).arg(format).replace(' ', '-'));
        writeFile(input, document);
        QStringList lines;
        const QString pdf = convert(input, routed({format, QStringLiteral("pdf")}), {}, &lines);
        const QHash<QString, double> heights = wordHeights(pdf);
        // On failure, the message lists every word that was found in the PDF.
        QVERIFY2(heights.contains(word), qPrintable(QStringList(heights.keys()).join(QLatin1Char(' '))));
        // A heading box 25.2 tall at 1.4 units per point measures 18 points.
        const double points = heights.value(word) / perPoint;
        QVERIFY2(points >= low && points <= high, qPrintable(QStringLiteral("“%1” at %2 pt").arg(word).arg(points)));
    }

    // A PDF made a picture gives its first page, on every route the
    // catalog plans; a document of more pages says so in the log (and so
    // on the file's row), one of one page says nothing.
    void onlyTheFirstPageBecomesAPicture_data()
    {
        QTest::addColumn<QString>("format");
        // An empty document tells the test to write a PDF with `pages` pages, one text line per
        // page.
        QTest::addColumn<QByteArray>("document");  // empty: a PDF of `pages` pages
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<int>("pages");
        const QStringList sips{QStringLiteral("sips")};
        // Each raster target is converted directly from the PDF of three pages.
        for (const char *target : {"png", "jpg", "jpeg", "tiff", "tif", "heic", "gif", "bmp"})
            QTest::addRow("pdf to %s", target) << "pdf" << QByteArray() << QStringList{"pdf", target} << sips << 3;
        // webp is reached through png, so this route needs the magick tool as well as sips.
        QTest::newRow("pdf to webp") << "pdf" << QByteArray() << QStringList{"pdf", "png", "webp"}
                                     << QStringList{"sips", "magick"} << 3;
        // The ico route runs with no tools reported working, on a PDF of two pages.
        QTest::newRow("pdf to ico") << "pdf" << QByteArray() << QStringList{"pdf", "ico"} << QStringList() << 2;
        QTest::newRow("one page") << "pdf" << QByteArray() << QStringList{"pdf", "png"} << sips << 1;
        // Pages of a document laid out on the way.
        const QByteArray broken = "<html><body><p style=\"page-break-after: always\">One</p>"
                                  "<p style=\"page-break-after: always\">Two</p><p>Three</p></body></html>";
        // The two page-break-after rules split the page into three PDF pages before it becomes a
        // picture.
        QTest::newRow("html to png") << "html" << broken << QStringList{"html", "pdf", "png"} << sips << 3;
        QTest::newRow("html of one page to jpg") << "html" << plainPage << QStringList{"html", "pdf", "jpg"} << sips << 1;
        // One hundred twenty lines are meant to overflow a single page; a pages value of 0 tells
        // the test to count the pages from the message's own PDF.
        QByteArray lines;
        for (int i = 1; i <= 120; ++i)
            lines += "Line " + QByteArray::number(i) + " of a long message.\r\n";
        QTest::newRow("eml to png")
            << "eml"
            << QByteArray("From: Ann <ann@example.org>\r\nSubject: Long\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\n") + lines
            << QStringList{"eml", "png"} << sips << 0;  // pages: as many as the layout makes
    }
    void onlyTheFirstPageBecomesAPicture()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, document);
        QFETCH(QStringList, route);
        QFETCH(QStringList, tools);
        QFETCH(int, pages);
        // The magick row is skipped unless the program is found either at this fixed path or on
        // the path.
        if (tools.contains(QStringLiteral("magick")) && !QFileInfo::exists(QStringLiteral("/usr/bin/convert-im6.q16"))
            && !hasProgram(QStringLiteral("magick")))
            QSKIP("ImageMagick is not installed (scripts/setup.sh installs it)");
        // A folder per data tag keeps each row's document and outputs apart.
        const QString folder = path(QStringLiteral("pages-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        const QString input = folder + QStringLiteral("/document.") + format;
        QVERIFY(QDir().mkpath(folder));
        if (document.isEmpty()) {
            QStringList texts;
            for (int i = 1; i <= pages; ++i)
                texts << QStringLiteral("Page %1").arg(i);
            writeTextPdf(input, texts);
        } else {
            writeFile(input, document);
        }
        QStringList lines;
        const QString output = convert(input, routed(route), tools, &lines);
        // The log is shown if the output is missing or empty.
        QVERIFY2(QFileInfo(output).size() > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        // Warnings are taken now, before the counting conversion below appends more lines to
        // `lines`.
        const QStringList warnings = lines.filter(QRegularExpression(QStringLiteral("^Warning: ")));
        if (pages == 0) {
            // The message's PDF: count its pages as they were laid out.
            const QString pdf = convert(input, routed({format, QStringLiteral("pdf")}), {}, &lines);
            pages = pdfPages(pdf);
            // A single-page result would make the warning check below prove nothing for this row.
            QVERIFY(pages > 1);
        }
        // One page must produce no warning; more pages must produce exactly one warning, giving
        // the page count, such as "of 3 pages".
        if (pages == 1)
            QCOMPARE(warnings, QStringList());
        else
            QCOMPARE(warnings, QStringList{QStringLiteral("Warning: Only the first of %1 pages was converted.").arg(pages)});
    }

    // A page's colours are its own: links in the link colour of a page
    // without a style and rules in grey, whatever the program's palette.
    void pageKeepsItsOwnColours()
    {
        const QString input = path(QStringLiteral("colours/links.html"));
        writeFile(input, "<html><body><p><a href=\"https://velmora.example/\">Linked words here</a></p><hr>"
                         "<p>Plain words</p></body></html>");
        QStringList lines;
        const QString pdf = convert(input, routed({QStringLiteral("html"), QStringLiteral("pdf")}), {}, &lines);
        const QString base = pdf + QStringLiteral(".page");
        // Rasterizes the PDF at 100 dots per inch into a single image, base plus ".png".
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                         QStringLiteral("-singlefile"), pdf, base});
        // RGB32 pixels compare directly against the qRgb values used below.
        const QImage page = QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!page.isNull());
        QHash<QRgb, int> colours;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                ++colours[page.pixel(x, y)];
        // The program's link colour must differ from pure blue; otherwise the test could not tell
        // the page's colour from the palette's.
        const QRgb programLink = QApplication::palette().color(QPalette::Link).rgb();
        QVERIFY(programLink != qRgb(0, 0, 255));
        // No pixel of the page may be in the program's link colour.
        QCOMPARE(colours.value(programLink), 0);
        // Requiring more than 100 pixels means a solid run of the colour is present, not a few
        // stray edge pixels.
        QVERIFY2(colours.value(qRgb(0, 0, 255)) > 100, "no link in blue");
        // 0x9f grey is the colour the horizontal rule is expected to render in.
        QVERIFY2(colours.value(qRgb(0x9f, 0x9f, 0x9f)) > 100, "no rule in grey");
        int black = 0;
        // Text counts as black when all three channels are below 60, so dark anti-aliased pixels
        // are counted too.
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            if (qRed(it.key()) < 60 && qGreen(it.key()) < 60 && qBlue(it.key()) < 60)
                black += it.value();
        QVERIFY2(black > 100, "no text in black");
    }

    // A page made a picture through its PDF shows its text at the same
    // size: a 12-point line is about 25 pixels tall at 150 dots per inch.
    void pageToPictureKeepsItsTextSize()
    {
        const QString input = path(QStringLiteral("picture/recipe.html"));
        writeFile(input, plainPage);
        QStringList lines;
        // The route goes through PDF, so the picture inherits the PDF's layout in points.
        const QString png = convert(input, routed({QStringLiteral("html"), QStringLiteral("pdf"), QStringLiteral("png")}),
                                    {QStringLiteral("sips")}, &lines);
        const QImage picture(png);
        QVERIFY2(!picture.isNull(), qPrintable(lines.join(QLatin1Char('\n'))));
        const QList<int> bands = inkBands(picture);
        // This assumes a blank row separates the heading's band from the paragraph's band.
        QCOMPARE(bands.size(), 2);  // the heading's line and the paragraph's
        // A 12-point line at 150 dots per inch is 12 / 72 × 150 = 25 pixels, checked within 18 to
        // 32.
        QVERIFY2(bands[1] >= 18 && bands[1] <= 32, qPrintable(QStringLiteral("body line %1 px").arg(bands[1])));
        // The heading is set larger than the body, so its band must be taller.
        QVERIFY2(bands[0] > bands[1], qPrintable(QStringLiteral("heading line %1 px").arg(bands[0])));
    }
};

VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(TestNativeEndToEnd)
#include "tst_nativeendtoend.moc"
