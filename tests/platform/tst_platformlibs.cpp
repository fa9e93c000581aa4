/*
 * Tests the project's image, PDF and movie wrappers directly: each slot builds its input in a
 * QTemporaryDir and then checks what ImageCodecs, PdfAccess or MediaAccess return. Inputs are made
 * in place from several sources: hand-written PNG and PSD headers, a tiny DNG from a shared
 * helper, files converted by ImageMagick or ffmpeg, and a two-page PDF from QPdfWriter. Each
 * data-driven slot reads with QFETCH the columns its _data method declares, so a new row must
 * supply exactly those columns. Failure cases expect a null result together with an error string
 * that names the cause.
 */
#include "ToolRun.h"

#include "platform/images/ImageCodecs.h"
#include "platform/media/MediaAccess.h"
#include "platform/pdf/PdfAccess.h"

#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

// The platform libraries where the stand-ins do not reach them directly:
// size checks before decoding, camera RAW, multi-picture files, PDF pages,
// movie durations and stills.
class TestPlatformLibs : public QObject {
    Q_OBJECT

private slots:
    void refusesHugeDeclaredSizes_data();
    void refusesHugeDeclaredSizes();
    void refusesPsdRowTableBeyondFile();
    void readsTinyDng();
    void readsPalettePictures_data();
    void readsPalettePictures();
    void readsEveryIconPicture();
    void readsByContentWhateverTheName_data();
    void readsByContentWhateverTheName();
    void pdfPages();
    void pdfRefusesDamagedFiles();
    void movieDurationAndStill();
    void writeRefusesUnknownFormat();
    void pngLeavesOutKeysItCannotHold_data();
    void pngLeavesOutKeysItCannotHold();
};

void TestPlatformLibs::refusesHugeDeclaredSizes_data()
{
    QTest::addColumn<QString>("kind");
    // Each row only names the file kind; the slot writes a header declaring 100000 by 100000
    // pixels in that format.
    QTest::newRow("png 100000x100000") << "png";
    QTest::newRow("psd 100000x100000") << "psd";
}

void TestPlatformLibs::refusesHugeDeclaredSizes()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath("bomb." + kind);
    if (kind == "png") {
        // Only the header is written, so a decoder that trusted the declared size would try to
        // allocate ten billion pixels; the read has to fail on the size alone.
        QVERIFY(writePngHeaderOnly(file, 100000, 100000));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Header: signature, version 1, reserved, 3 channels, height, width, 8 bits, RGB.
        out.write(QByteArray("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\x01\x86\xa0\0\x01\x86\xa0\0\x08\0\x03", 26));
        // The zero-filled bytes after the 26-byte header give the reader data past the header, so
        // the refusal has to come from the declared size and not from an early end of file.
        out.write(QByteArray(16, '\0'));
    }
    QString error;
    QVERIFY(ImageCodecs::readImage(file, &error).isNull());
    // The message must contain the declared dimension, so a refusal for some other reason does not
    // pass.
    QVERIFY2(error.contains("100000"), qPrintable(error));
    // The stand-in refuses it the same way and writes nothing.
    const ToolRun run = runProgram(helperTool("sips"), {"-s", "format", "png", file, "--out", dir.filePath("x.png")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains("100000"));
    QVERIFY(!QFile::exists(dir.filePath("x.png")));
}

// A large-document header whose compressed-row table (56 channels by 200
// million rows) lies far beyond the end of the file is refused before the
// table is allocated.
void TestPlatformLibs::refusesPsdRowTableBeyondFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.psd");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Signature, version 2, reserved, 56 channels, height 200000000, width 1, 8 bits, RGB.
    out.write(QByteArray("8BPS\0\x02\0\0\0\0\0\0\0\x38\x0b\xeb\xc2\x00\0\0\0\x01\0\x08\0\x03", 26));
    // Empty colour mode data, image resources and (64-bit) layer section; RLE compression.
    out.write(QByteArray(16, '\0') + QByteArray("\0\x01", 2) + QByteArray(64, '\0'));
    // The file is closed before reading so the buffered bytes are on disk.
    out.close();
    QString error;
    QVERIFY(ImageCodecs::readImage(file, &error).isNull());
    // The error must say "truncated": the file ends long before the row table its header implies.
    QVERIFY2(error.contains("truncated"), qPrintable(error));
}

void TestPlatformLibs::readsTinyDng()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("tiny.dng");
    QVERIFY(writeTinyDng(file, 32, 24));
    // The bound keeps the fixture under 8 KiB, yet it must decode at its full 32 by 24.
    QVERIFY(QFileInfo(file).size() < 8192);
    QString error;
    const QImage image = ImageCodecs::readImage(file, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(32, 24));
    // The ramp runs from red on the left to blue on the right.
    const QColor left = image.pixelColor(2, 12), right = image.pixelColor(29, 12);
    QVERIFY2(left.red() > left.blue() && right.blue() > right.red(),
             qPrintable(QStringLiteral("%1 %2").arg(left.name(), right.name())));
}

// Colour-mapped TGA and indexed PSD, as ImageMagick writes them from a
// picture of few colours (a GIF, say).
void TestPlatformLibs::readsPalettePictures_data()
{
    QTest::addColumn<QString>("output");  // ImageMagick's output argument
    QTest::newRow("tga") << "tga";
    QTest::newRow("tga rle") << "tga-rle";
    QTest::newRow("psd") << "psd";
}

void TestPlatformLibs::readsPalettePictures()
{
    QFETCH(QString, output);
    QTemporaryDir dir;
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(Qt::red);
    // Left red, right blue: ImageMagick 6 stores colour-mapped TGA rows top
    // first while the header says bottom first, so rows are not compared.
    for (int y = 0; y < 16; ++y)
        for (int x = 12; x < 24; ++x)
            source.setPixel(x, y, qRgb(0, 0, 255));
    const QString png = dir.filePath("few.png");
    QVERIFY(source.save(png));
    // An output of "tga-rle" adds RLE compression, and section('-', 0, 0) keeps only the part
    // before the hyphen, so "tga-rle" still writes few.tga.
    const bool rle = output.endsWith("-rle");
    const QString file = dir.filePath(QStringLiteral("few.") + output.section('-', 0, 0));
    QStringList arguments{png, "-type", "Palette"};
    if (rle)
        arguments << "-compress" << "RLE";
    // ImageMagick 6 is called by its versioned program name; -type Palette asks for a
    // colour-mapped or indexed file.
    const ToolRun made = runProgram("convert-im6.q16", arguments << file);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    QString error;
    const QImage image = ImageCodecs::readImage(file, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(24, 16));
    // Pixel (3,3) lies in the red left half and (20,12) in the blue right half; both are compared
    // exactly, since a two-colour palette holds them without loss.
    QCOMPARE(image.pixelColor(3, 3).rgb(), qRgb(255, 0, 0));
    QCOMPARE(image.pixelColor(20, 12).rgb(), qRgb(0, 0, 255));
}

void TestPlatformLibs::readsEveryIconPicture()
{
    QTemporaryDir dir;
    QImage base(64, 64, QImage::Format_ARGB32);
    base.fill(Qt::red);
    const QString ico = dir.filePath("multi.ico");
    // One 64 by 64 picture written as ico is expected to yield six sizes, 256 and 128 among them,
    // listed below in the order readAllImages returns them.
    QVERIFY(ImageCodecs::writeImage(base, ico, "ico", 1.0));
    const QList<QImage> pictures = ImageCodecs::readAllImages(ico);
    QList<int> sides;
    for (const QImage &picture : pictures)
        sides.append(picture.width());
    QCOMPARE(sides, (QList<int>{256, 128, 64, 48, 32, 16}));
    // A missing file gives an empty list rather than an error.
    QCOMPARE(ImageCodecs::readAllImages(dir.filePath("absent.png")).size(), 0);
}

// The decoder follows the file's signature, not its name: pictures saved
// under another format's extension read the same, largest picture or first.
void TestPlatformLibs::readsByContentWhateverTheName_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("name");
    // Each row writes in the first column's format and then renames the file to the second column,
    // so the extension and the content disagree.
    QTest::newRow("png named jpg") << QByteArray("png") << QStringLiteral("picture.jpg");
    QTest::newRow("jpeg named png") << QByteArray("jpeg") << QStringLiteral("picture.png");
    QTest::newRow("gif named bmp") << QByteArray("gif") << QStringLiteral("picture.bmp");
    QTest::newRow("bmp named gif") << QByteArray("bmp") << QStringLiteral("picture.gif");
    QTest::newRow("tiff named png") << QByteArray("tiff") << QStringLiteral("picture.png");
    QTest::newRow("webp named tif") << QByteArray("webp") << QStringLiteral("picture.tif");
    QTest::newRow("png without extension") << QByteArray("png") << QStringLiteral("picture");
}

void TestPlatformLibs::readsByContentWhateverTheName()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 40));
    const QString written = dir.filePath(QStringLiteral("written"));
    // The file is written without an extension and with the format given explicitly, so only the
    // format argument picks the encoder.
    QVERIFY(ImageCodecs::writeImage(source, written, QString::fromLatin1(format), 1.0));
    QFile file(written);
    // On success QFile::rename sets fileName() to the new path, which the reads below use.
    QVERIFY(file.rename(dir.filePath(name)));
    QString error;
    // Both reads run before the loop and share one error string, so a message printed on failure
    // may come from either call.
    for (const QImage &image : {ImageCodecs::readImage(file.fileName(), &error),
                                ImageCodecs::readLargestImage(file.fileName(), &error)}) {
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), source.size());
        // A margin of 8 around 200 allows for lossy rounding of the solid colour.
        QVERIFY(qAbs(image.pixelColor(12, 8).red() - 200) < 8);
    }
}

void TestPlatformLibs::pdfPages()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("two.pdf");
    {
        QPdfWriter writer(file);
        // At 72 dpi one device unit is one point, so the text coordinates and page sizes below are
        // all in points.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 12));
        painter.drawText(QPointF(10, 50), "Hello page one");
        // The size is set before newPage(), so it applies to the page that newPage() starts.
        writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
        writer.newPage();
        painter.drawText(QPointF(10, 50), "Second");
        // Ending the painter here, and the writer going out of scope at the brace, finishes the
        // file before PdfAccess opens it.
        painter.end();
    }
    PdfAccess pdf;
    QString error;
    QVERIFY2(pdf.open(file, &error), qPrintable(error));
    QCOMPARE(pdf.pageCount(), 2);
    // Page sizes are compared in whole points after toSize().
    QCOMPARE(pdf.pageSize(0).toSize(), QSize(200, 100));
    QCOMPARE(pdf.pageSize(1).toSize(), QSize(300, 400));
    QVERIFY(pdf.pageText(0).contains("Hello page one"));
    QVERIFY(pdf.pageText(1).contains("Second"));
    // Page 0 is 200 by 100 points, so rendering it at 400 by 200 doubles it; the result must be
    // opaque, and the top-right corner, away from the text, must be white.
    const QImage page = pdf.render(0, QSize(400, 200));
    QCOMPARE(page.size(), QSize(400, 200));
    QVERIFY(!page.hasAlphaChannel());
    QCOMPARE(page.pixelColor(398, 2), QColor(Qt::white));
    // Index 5 is past both pages and gives a null image.
    QVERIFY(pdf.render(5, QSize(10, 10)).isNull());
}

void TestPlatformLibs::pdfRefusesDamagedFiles()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.pdf");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A valid version line followed by a broken object, so the refusal comes from parsing rather
    // than from the signature.
    out.write("%PDF-1.4\n1 0 obj garbage");
    out.close();
    PdfAccess pdf;
    QString error;
    QVERIFY(!pdf.open(file, &error));
    QVERIFY(!error.isEmpty());
    // A failed open leaves the page count at zero.
    QCOMPARE(pdf.pageCount(), 0);
}

void TestPlatformLibs::movieDurationAndStill()
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mp4");
    // Left half red, right half blue, two seconds; a 90° display rotation.
    QCOMPARE(runProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                   "color=red:size=80x40:rate=10:duration=2,drawbox=x=40:w=40:h=40:color=blue:t=fill",
                                   "-c:v", "libx264", "-pix_fmt", "yuv420p", dir.filePath("plain.mp4")})
                 .exitCode,
             0);
    // If ffmpeg rejects -display_rotation, the plain clip is copied instead, which is why both
    // still sizes are accepted below.
    QCOMPARE(runProgram("ffmpeg", {"-v", "error", "-display_rotation", "90", "-i", dir.filePath("plain.mp4"), "-c",
                                   "copy", movie})
                 .exitCode == 0
                 || QFile::copy(dir.filePath("plain.mp4"), movie),
             true);
    const auto length = MediaAccess::duration(movie);
    QVERIFY(length.has_value());
    // The length must be within a tenth of a second of the two seconds the source filter asked
    // for.
    QVERIFY(std::abs(*length - 2.0) < 0.1);
    QString error;
    // 0.2 seconds is the third frame at 10 frames a second.
    const QImage still = MediaAccess::stillFrame(movie, 0.2, &error);
    QVERIFY2(!still.isNull(), qPrintable(error));
    // A 90-degree display rotation swaps 80x40 to 40x80.
    const bool rotated = still.size() == QSize(40, 80);
    QVERIFY(rotated || still.size() == QSize(80, 40));
    // A missing file gives no duration and a null still; the second call leaves out the error
    // argument.
    QVERIFY(!MediaAccess::duration(dir.filePath("absent.mp4")).has_value());
    QVERIFY(MediaAccess::stillFrame(dir.filePath("absent.mp4"), 0).isNull());
}

void TestPlatformLibs::writeRefusesUnknownFormat()
{
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    QString error;
    // xyz has no writer, so canWrite is false, and writeImage fails without creating the file.
    QVERIFY(!ImageCodecs::canWrite("xyz"));
    QVERIFY(!ImageCodecs::writeImage(image, dir.filePath("a.xyz"), "xyz", 0.9, &error));
    QVERIFY(!QFile::exists(dir.filePath("a.xyz")));
    // Both icns and webp must be available as write formats.
    QVERIFY(ImageCodecs::canWrite("icns") && ImageCodecs::canWrite("webp"));
}

// A picture's text entries go into its PNG; a key PNG cannot hold (libpng
// stops the file at it) is left out, and the others and the picture stay.
void TestPlatformLibs::pngLeavesOutKeysItCannotHold_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QImage::Format>("format");
    // Each key breaks the PNG keyword rules, and the format column varies the pixel layout, so the
    // omission is checked for RGB, ARGB and greyscale images.
    QTest::newRow("space") << " " << QImage::Format_RGB32;
    QTest::newRow("leading space") << " Title" << QImage::Format_ARGB32;
    QTest::newRow("trailing space") << "Title " << QImage::Format_Grayscale8;
    QTest::newRow("two spaces") << "A  B" << QImage::Format_RGB32;
    QTest::newRow("control character") << "A\tB" << QImage::Format_RGB32;
    // U+00A0 is a Latin-1 character but falls outside the printable range that PNG keywords allow.
    QTest::newRow("no-break space") << QString(QChar(0xA0)) << QImage::Format_RGB32;
}

void TestPlatformLibs::pngLeavesOutKeysItCannotHold()
{
    QFETCH(QString, key);
    QFETCH(QImage::Format, format);
    QTemporaryDir dir;
    QImage image(8, 6, format);
    image.fill(Qt::darkCyan);
    image.setText("Comment", "kept");
    image.setText(key, "left out");
    const QString path = dir.filePath("texts.png");
    QString error;
    QVERIFY2(ImageCodecs::writeImage(image, path, "png", 1.0, &error), qPrintable(error));
    // The file is read back with Qt's own PNG reader, named explicitly, so the check does not go
    // through ImageCodecs.
    QImageReader reader(path, "png");
    const QImage read = reader.read();
    QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(read.size(), image.size());
    QCOMPARE(read.pixelColor(3, 3), image.pixelColor(3, 3));
    QCOMPARE(read.text("Comment"), QStringLiteral("kept"));
    // Only "Comment" may remain: the refused key is dropped and no other key is added.
    QCOMPARE(read.textKeys(), QStringList{"Comment"});
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPlatformLibs)
#include "tst_platformlibs.moc"
