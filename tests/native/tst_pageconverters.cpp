// Comic archives to PDF and PDF to comic archives, with the real archive tools.
#include "NativeFixtures.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/native/NativeConverters.h"
#include "platform/images/ImageCodecs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace NativeFixtures;

namespace {

// Page sizes in points as pdfinfo reports them, in page order.
QList<QSizeF> pdfPageSizes(const QString &pdf)
{
    // Pages 1 through 9999 are asked for so that pdfinfo prints one "Page N size:" line for each
    // page rather than a single size line; 9999 is only an upper bound, and pages past it would
    // not be listed.
    const ProgramResult info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                               QStringLiteral("9999"), pdf});
    QList<QSizeF> sizes;
    // The pattern needs a page number, so only the per-page lines match. For example, "Page 3
    // size: 130 x 300 pts" becomes QSizeF(130, 300), and the matches come out in the order pdfinfo
    // prints them.
    const QRegularExpression line(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    auto it = line.globalMatch(QString::fromUtf8(info.output));
    while (it.hasNext()) {
        const auto match = it.next();
        sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return sizes;
}

StepContext toolContext(const std::shared_ptr<Recorder> &recorder)
{
    // The fixture's recording context is the starting point, so log lines and progress fractions
    // still reach the recorder. Only the tool path below is added.
    StepContext context = recordingContext(recorder);
    // macOS's tar reads zip archives; bsdtar stands in for it.
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    // The "tar" entry is overridden only when bsdtar is found on PATH. Otherwise toolPaths keeps
    // whatever recordingContext put there.
    if (!bsdtar.isEmpty())
        context.toolPaths.insert(QStringLiteral("tar"), bsdtar);
    return context;
}

QImage page(int index)
{
    // The width grows by 10 pixels per index, so every page has its own size: page 1 is 110x300
    // and page 12 is 220x300. The PDF page sizes then show the page order.
    QImage image(100 + index * 10, 300, QImage::Format_RGB32);
    // The hue moves 29 degrees per page, modulo 360, so neighbouring pages also differ in colour.
    image.fill(QColor::fromHsv((index * 29) % 360, 200, 220));
    return image;
}

} // namespace

class TestPageConverters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every slot writes into this one temporary directory, which lives as long as the test object.
    // Files from earlier slots stay, so each slot uses its own file names.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void comicToPDFInNaturalOrder()
    {
        // Twelve pages p1 to p12 in four formats, plus what archives carry besides.
        const QString folder = path(QStringLiteral("comic"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/__MACOSX")));
        const QStringList formats{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("heic")};
        QByteArray firstJpeg;
        for (int i = 1; i <= 12; ++i) {
            // formats[i % 4] gives p1 png, p2 webp, p3 heic and p4 jpg, then repeats. The JPEG
            // pages are p4, p8 and p12, and p10 to p12 would sort before p2 by plain text order.
            const QString format = formats[i % 4];
            const QString file = folder + QStringLiteral("/p%1.").arg(i) + format;
            QVERIFY2(ImageCodecs::writeImage(page(i), file, format, 0.9), qPrintable(file));
            // The bytes of the first JPEG written, p4, are kept so the PDF can be searched for
            // them unchanged.
            if (format == QStringLiteral("jpg") && firstJpeg.isEmpty()) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadOnly));
                firstJpeg = f.readAll();
            }
        }
        // The ._p1.png copy is a real, decodable image. It stays out of the page count only if the
        // __MACOSX folder itself is skipped, not because the file fails to load.
        QVERIFY(page(1).save(folder + QStringLiteral("/__MACOSX/._p1.png")));
        QFile info(folder + QStringLiteral("/ComicInfo.xml"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("<ComicInfo><Title>Test</Title></ComicInfo>");
        info.close();
        const QString cbz = path(QStringLiteral("book.cbz"));
        // zip runs from inside the folder and archives ".", so entries are stored relative to the
        // folder, for example p1.png and __MACOSX/._p1.png.
        QCOMPARE(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), cbz, QStringLiteral(".")}, folder).exitCode, 0);

        const QString pdf = path(QStringLiteral("book.pdf"));
        // Stale bytes are put at the output path first. The twelve page sizes below can only be
        // read if the conversion replaced that file rather than keeping or appending to it.
        QFile stale(pdf);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old output");
        stale.close();
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertComicToPDF(cbz, pdf, QStringLiteral("tar"), toolContext(recorder));
        // The count of 12 shows that ComicInfo.xml and the __MACOSX image were not taken as pages.
        QVERIFY(recorder->lines.contains(QStringLiteral("PDFKit writing 12 pages")));
        // This conversion reports no progress fractions, unlike the PDF-to-comic path further
        // down.
        QVERIFY(recorder->fractions.isEmpty());

        QList<QSizeF> expected;
        for (int i = 1; i <= 12; ++i)
            expected.append(QSizeF(100 + i * 10, 300));
        // Page sizes in points equal the pixel sizes of page(i), from 110x300 up to 220x300. Pages
        // ordered as p1, p10, p11, p12, p2 and so on would fail this comparison.
        QCOMPARE(pdfPageSizes(pdf), expected);

        // JPEG pages go in without being encoded again.
        QFile result(pdf);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // The file must hold the exact bytes of p4's JPEG. Encoding the page again would change
        // them, so this check fails if it happens.
        QVERIFY(result.readAll().contains(firstJpeg));
    }

    // Stop asked for once the pages are being written ends the conversion as
    // cancelled, before the next page, with no PDF left.
    void stopEndsAComicBetweenPages()
    {
        const QString folder = path(QStringLiteral("stopped"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(page(i).save(folder + QStringLiteral("/p%1.png").arg(i)));
        const QString cbz = path(QStringLiteral("stopped.cbz"));
        QCOMPARE(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), cbz, QStringLiteral(".")}, folder).exitCode, 0);
        const QString pdf = path(QStringLiteral("stopped.pdf"));
        std::stop_source stop;
        auto recorder = std::make_shared<Recorder>();
        StepContext context = toolContext(recorder);
        // Only the stop token and log callback are replaced. The recorder's log is overwritten, so
        // the recorder sees no lines in this test.
        context.stopToken = stop.get_token();
        // Stop is requested from inside the log callback as the writing line arrives, after
        // extraction and page counting and before any page is written.
        context.log = [&stop](const QString &line) {
            if (line.startsWith(QLatin1String("PDFKit writing")))
                stop.request_stop();
        };
        QVERIFY_THROWS_EXCEPTION(CancellationError, ConversionEngine::convertComicToPDF(cbz, pdf, QStringLiteral("tar"), context));
        QVERIFY(!QFileInfo::exists(pdf));
        // The wildcard also catches any sibling whose name starts with stopped.pdf, so no partial
        // or temporary output may remain either.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("stopped.pdf*")}, QDir::Files),
                 QStringList());
    }

    void comicWithoutPages_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("logsWriting");
        // The first row's archive holds no image names at all. The second row has image names
        // whose contents do not decode; logsWriting records whether those files got as far as the
        // writing line.
        QTest::newRow("only metadata") << QStringList{QStringLiteral("ComicInfo.xml"), QStringLiteral("notes.txt")} << false;
        QTest::newRow("no page loads") << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("c.webp")} << true;
    }
    void comicWithoutPages()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, logsWriting);
        // The folder name ends in 0 or 1 from logsWriting, which keeps the two rows' folders and
        // archives apart in the shared directory.
        const QString folder = path(QStringLiteral("empty-") + QString::number(logsWriting));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : files) {
            QFile f(folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        const QString cbz = folder + QStringLiteral(".cbz");
        QCOMPARE(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), cbz, QStringLiteral(".")}, folder).exitCode, 0);
        const QString pdf = folder + QStringLiteral(".pdf");
        auto recorder = std::make_shared<Recorder>();
        try {
            ConversionEngine::convertComicToPDF(cbz, pdf, QStringLiteral("tar"), toolContext(recorder));
            QFAIL("a comic without pages became a PDF");
        } catch (const ConversionFailure &error) {
            // Both rows end in the same failure, and that failure names the archive, not a file
            // inside it.
            QCOMPARE(error, ConversionFailure::noComicPages(cbz));
        }
        // In the second row the three image names are counted as pages before any of them fails to
        // load. The first row never reaches the writing step.
        QCOMPARE(recorder->lines.contains(QStringLiteral("PDFKit writing 3 pages")), logsWriting);
        QVERIFY(!QFile::exists(pdf));
    }

    void pdfToComicAndBack()
    {
        const QString pdf = path(QStringLiteral("three.pdf"));
        // Three A4 pages are written with the middle one in landscape, so the rendered images must
        // follow each page's own orientation.
        writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")},
                     {QPageLayout::Portrait, QPageLayout::Landscape, QPageLayout::Portrait}, QPageSize(QPageSize::A4));

        const QString cbz = path(QStringLiteral("three.cbz"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertPDFToComic(pdf, cbz, QStringLiteral("zip"), toolContext(recorder));
        QVERIFY(recorder->lines.contains(QStringLiteral("Rendering 3 pages as images")));
        // One fraction is reported after each rendered page: 1/3, 2/3 and then 1.
        QCOMPARE(recorder->fractions, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
        // unzip -Z1 prints only the entry names, one per line. The three-digit zero padding keeps
        // text order the same as page order.
        const ProgramResult listing = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), cbz});
        QCOMPARE(QString::fromUtf8(listing.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("001.png"), QStringLiteral("002.png"), QStringLiteral("003.png")}));

        const QString pages = path(QStringLiteral("pages"));
        QVERIFY(QDir().mkpath(pages));
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-q"), cbz, QStringLiteral("-d"), pages}).exitCode, 0);
        const QImage portrait(pages + QStringLiteral("/001.png"));
        const QImage landscape(pages + QStringLiteral("/002.png"));
        // The long side is rendered at 2000 pixels. A4's 210:297 ratio gives 2000 × 210 / 297 ≈
        // 1414.1 for the short side, and ±1 allows for rounding.
        QCOMPARE(portrait.height(), 2000);
        QVERIFY(qAbs(portrait.width() - 1414) <= 1);
        QCOMPARE(landscape.width(), 2000);
        QVERIFY(qAbs(landscape.height() - 1414) <= 1);
        // No alpha channel, and a white pixel near the bottom-right corner, show that the page
        // background is painted white rather than left transparent.
        QVERIFY(!landscape.hasAlphaChannel());
        QCOMPARE(QColor(landscape.pixel(1990, 1400)), QColor(Qt::white));

        // Through a tar comic and back: same page count, same proportions.
        const QString cbt = path(QStringLiteral("three.cbt"));
        // The recorder is reused, so its lines and fractions pile up from here on; they are not
        // checked again.
        ConversionEngine::convertPDFToComic(pdf, cbt, QStringLiteral("tar"), toolContext(recorder));
        const QString back = path(QStringLiteral("back.pdf"));
        ConversionEngine::convertComicToPDF(cbt, back, QStringLiteral("tar"), toolContext(recorder));
        const QList<QSizeF> original = pdfPageSizes(pdf);
        const QList<QSizeF> roundTrip = pdfPageSizes(back);
        QCOMPARE(roundTrip.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(qAbs(original[i].width() / original[i].height() - roundTrip[i].width() / roundTrip[i].height()) < 0.01);
    }

    void pdfToComicRefusesWhatIsNoPDF()
    {
        const QString bad = path(QStringLiteral("bad.pdf"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file starts with a PDF header but holds no objects, xref or trailer.
        f.write("%PDF-1.4 but nothing else");
        f.close();
        auto recorder = std::make_shared<Recorder>();
        try {
            ConversionEngine::convertPDFToComic(bad, path(QStringLiteral("bad.cbz")), QStringLiteral("zip"), toolContext(recorder));
            QFAIL("a damaged PDF became a comic");
        } catch (const ConversionFailure &error) {
            // The failure kind is unreadablePDF and it names the input path.
            QCOMPARE(error, ConversionFailure::unreadablePDF(bad));
        }
        // Nothing was logged, so the refusal happens before the rendering line would be written.
        QVERIFY(recorder->lines.isEmpty());
    }
};

// QTEST_MAIN creates the application object along with the test runner, ahead of the image and PDF
// work in these slots.
QTEST_MAIN(TestPageConverters)
#include "tst_pageconverters.moc"
