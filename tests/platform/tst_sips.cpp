/*
 * Runs the sips helper tool on inputs built here and checks each result with readers outside the
 * project (ImageMagick's identify, heif-info, heif-convert, pdfinfo) or with Qt's own readers. The
 * anonymous namespace builds byte-exact PNG, ICO, ICNS and TIFF files by hand from zlib streams;
 * the memory tests feed these to the tool under prlimit. initTestCase writes photo.jpg and
 * alpha.png into m_dir, and writesEveryTarget reads them, so it must run first; the other slots
 * add their own files to m_dir or use a private QTemporaryDir. A failure is expected as exit code
 * 1 with one stderr line starting "sips: ", leaving no stray output files.
 */
#include "ToolRun.h"
#include "support/JpegFixtures.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// A zlib stream of `height` rows of one colour, made a row at a time; PNG
// rows start with a filter byte, TIFF strips do not.
QByteArray solidRows(int width, int height, QRgb colour, bool pngFilter)
{
    // One row is built once and fed to deflate height times, so memory stays at a row plus a 64
    // KiB chunk however tall the picture is.
    QByteArray row;
    if (pngFilter)
        row.append('\0');
    for (int x = 0; x < width; ++x)
        row.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    z_stream stream{};
    deflateInit(&stream, 6);
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    // The loop runs height + 1 times: the extra pass has no input and calls Z_FINISH to flush and
    // end the stream.
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef *>(last ? nullptr : row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        // Output is drained in 64 KiB chunks until deflate leaves some space unused, which means
        // it has nothing more to emit for this input.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Most significant byte first, as PNG lengths and CRCs and ICNS sizes need.
QByteArray bigEndian32(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// Writes the low `size` bytes of value, least significant first; for example littleEndian(0x0102,
// 2) gives the bytes 02 01.
QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(value >> (8 * i)));
    return bytes;
}

// The length counts only the data, while the CRC covers the type and the data, as PNG requires.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray body = type + data;
    return bigEndian32(quint32(data.size())) + body
        + bigEndian32(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

QByteArray solidPng(int side, QRgb colour)
{
    // A square picture `side` pixels across; its IDAT data must match the three-byte pixels and
    // per-row filter bytes that solidRows writes.
    const QByteArray header = bigEndian32(quint32(side)) + bigEndian32(quint32(side)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", solidRows(side, side, colour, true))
        + pngChunk("IEND", {});
}

// An ICO whose first `copies` entries all point at one red PNG of `side`
// pixels a side, and whose last entry holds a larger blue one. Each entry's
// own size bytes say 256, as they do for every large icon.
QByteArray icoBomb(int copies, int side, int largerSide)
{
    const QByteArray red = solidPng(side, qRgb(255, 0, 0));
    const QByteArray blue = solidPng(largerSide, qRgb(0, 0, 255));
    const int count = copies + 1;
    // Picture data starts after the 6-byte header and 16 bytes per entry; for example, 40 copies
    // give 41 entries and an offset of 662.
    const quint32 data = quint32(6 + 16 * count);
    QByteArray ico = littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(quint32(count), 2);
    for (int i = 0; i < count; ++i) {
        const bool last = i == copies;
        // The four leading zero bytes are width, height, colour count and reserved, and a zero
        // width or height stands for 256 in ICO; every red entry gets the same offset, and the
        // blue entry points just past the red PNG.
        ico += QByteArray(4, '\0') + littleEndian(1, 2) + littleEndian(32, 2)
            + littleEndian(quint32((last ? blue : red).size()), 4) + littleEndian(last ? data + quint32(red.size()) : data, 4);
    }
    // The red PNG is stored once however many entries point at it, which keeps the file small.
    return ico + red + blue;
}

// The same as an ICNS file: `copies` red PNG blocks, then a larger blue one.
QByteArray icnsBomb(int copies, int side, int largerSide)
{
    const QByteArray red = solidPng(side, qRgb(255, 0, 0));
    const QByteArray blue = solidPng(largerSide, qRgb(0, 0, 255));
    QByteArray blocks;
    for (int i = 0; i <= copies; ++i) {
        const QByteArray &png = i == copies ? blue : red;
        // Each block is a four-letter type and a big-endian length that includes its 8-byte
        // header; the red copies are ic10 and the last block is ic14.
        blocks += QByteArray(i == copies ? "ic14" : "ic10") + bigEndian32(quint32(8 + png.size())) + png;
    }
    // The file length likewise counts the 8-byte header of the whole file.
    return "icns" + bigEndian32(quint32(8 + blocks.size())) + blocks;
}

// A TIFF of `copies` red RGB pages that all share one deflated strip, then a
// larger blue page.
QByteArray tiffBomb(int copies, int side, int largerSide)
{
    const QByteArray red = solidRows(side, side, qRgb(255, 0, 0), false);
    const QByteArray blue = solidRows(largerSide, largerSide, qRgb(0, 0, 255), false);
    // Layout: an 8-byte header, the three 8-bit sample sizes at offset 8, two bytes of padding,
    // the red strip at 16 and the blue strip right after it.
    const quint32 bitsAt = 8, redAt = 16, blueAt = redAt + quint32(red.size());
    // The first directory starts at the next even offset after the blue strip, rounding up by one
    // byte when needed.
    const quint32 firstPage = (blueAt + quint32(blue.size()) + 1) & ~1u;
    // Each directory holds a 2-byte entry count, ten 12-byte entries and a 4-byte next offset: 126
    // bytes.
    const quint32 pageSize = 2 + 10 * 12 + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian(firstPage, 4) + littleEndian(8, 2) + littleEndian(8, 2)
        + littleEndian(8, 2) + QByteArray(2, '\0') + red + blue;
    // resize pads with one zero byte when the strips end on an odd offset, so the first directory
    // lands exactly at firstPage.
    tiff.resize(firstPage, '\0');
    // Builds one 12-byte entry: tag 258 has count 3 and a 4-byte offset to bitsAt, other type-3
    // values take 2 bytes plus 2 of padding, and type-4 values take 4 bytes.
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(tag == 258 ? 3 : 1, 4)
            + littleEndian(value, type == 3 && tag != 258 ? 2 : 4) + QByteArray(type == 3 && tag != 258 ? 2 : 0, '\0');
    };
    for (int i = 0; i <= copies; ++i) {
        const bool last = i == copies;
        const quint32 s = quint32(last ? largerSide : side);
        // Entries are written in ascending tag order; every red page points at the same strip at
        // redAt, and only the last page points at blueAt.
        tiff += littleEndian(10, 2) + entry(256, 4, s) + entry(257, 4, s) + entry(258, 3, bitsAt) + entry(259, 3, 8)
            + entry(262, 3, 2) + entry(273, 4, last ? blueAt : redAt) + entry(277, 3, 3) + entry(278, 4, s)
            + entry(279, 4, quint32((last ? blue : red).size())) + entry(284, 3, 1)
            + littleEndian(last ? 0 : firstPage + pageSize * quint32(i + 1), 4);
    }
    return tiff;
}

} // namespace

// The sips stand-in run on files made here, each result checked with a
// reader that is not ours (ImageMagick, heif-info, pdfinfo).
class TestSips : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesEveryTarget_data();
    void writesEveryTarget();
    void readsSources_data();
    void readsSources();
    void failsCleanly_data();
    void failsCleanly();
    void keepsJpegPhotos_data();
    void keepsJpegPhotos();
    void pictureBombsStayWithinMemory_data();
    void pictureBombsStayWithinMemory();
    void progressiveJpegsWithinMemory_data();
    void progressiveJpegsWithinMemory();
    void needsReadersModuleOnlyForPdfAndRaw_data();
    void needsReadersModuleOnlyForPdfAndRaw();

private:
    // Builds paths inside m_dir, which lives for the whole run, so files written by initTestCase
    // stay available to later slots.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestSips::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A 300×200 opaque JPEG and a 120×80 PNG with a half-transparent disc.
    QImage photo(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, 128));
    QVERIFY(photo.save(path("photo.jpg"), "JPEG", 92));
    QImage alpha(120, 80, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    QPainter painter(&alpha);
    // Alpha 153 is 60% opacity, so the disc's pixels are partly transparent rather than only 0 or
    // 255.
    painter.setBrush(QColor(0, 128, 255, 153));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(60, 40), 30, 30);
    painter.end();
    QVERIFY(alpha.save(path("alpha.png"), "PNG"));
}

void TestSips::writesEveryTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QSize>("size");
    // Eleven targets for each of the two sources make 22 rows; the ico rows expect 256 by 256
    // whichever source they start from.
    const QStringList formats{"avif", "bmp", "gif", "heic", "ico", "jpeg", "pdf", "png", "psd", "tga", "tiff"};
    for (const QString &source : {QStringLiteral("photo.jpg"), QStringLiteral("alpha.png")}) {
        const QSize size = source == "photo.jpg" ? QSize(300, 200) : QSize(120, 80);
        for (const QString &format : formats) {
            // jpeg and tiff use the short extensions jpg and tif; every other format uses its own
            // name.
            const QString extension = format == "jpeg" ? "jpg" : format == "tiff" ? "tif" : format;
            QTest::addRow("%s to %s", qPrintable(source), qPrintable(format))
                << source << format << extension << (format == "ico" ? QSize(256, 256) : size);
        }
    }
}

void TestSips::writesEveryTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QSize, size);
    const QString output = path(QFileInfo(source).baseName() + "-out." + extension);
    QStringList args{"-s", "format", format};
    if (format == "jpeg" || format == "heic")
        args << "-s" << "formatOptions" << "high";
    // -Z 256 is passed only for ico, whose rows expect a 256-pixel picture.
    if (format == "ico")
        args << "-Z" << "256";
    args << path(source) << "--out" << output;
    const ToolRun run = runProgram(helperTool("sips"), args);
    QCOMPARE(run.exitCode, 0);
    // A clean run writes nothing to stderr.
    QVERIFY2(run.err.isEmpty(), run.err.constData());

    const QString expected = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (format == "pdf") {
        const ToolRun info = runProgram("pdfinfo", {output});
        QCOMPARE(info.exitCode, 0);
        // pdfinfo's fixed column spacing is matched literally, and the page in points must equal
        // the source's pixel size.
        QVERIFY(info.out.contains("Pages:           1"));
        QVERIFY2(info.out.contains(QStringLiteral("Page size:       %1 x %2 pts").arg(size.width()).arg(size.height()).toUtf8()),
                 info.out.constData());
    } else if (format == "heic" || format == "avif") {
        const ToolRun info = runProgram("heif-info", {output});
        QCOMPARE(info.exitCode, 0);
        QVERIFY(info.out.contains(QStringLiteral("image: %1").arg(expected).toUtf8()));
        QVERIFY(info.out.contains(format == "heic" ? "main brand: heic" : "main brand: avif"));
        if (source == "alpha.png")
            QVERIFY(info.out.contains("alpha channel: yes"));
    } else {
        // identify prints one line per picture: format, size and alpha flag.
        const ToolRun info = runProgram("identify", {"-format", "%m %wx%h %A\n", output});
        QCOMPARE(info.exitCode, 0);
        const QList<QByteArray> lines = info.out.trimmed().split('\n');
        const QString first = QString::fromUtf8(lines.first());
        // The spaces around the size keep, say, 120x80 from matching inside a longer number.
        QVERIFY2(first.contains(" " + expected + " "), qPrintable(first));
        // identify's name for each target: BMP is expected as BMP3, and ico entries as PNG, with
        // ICO also accepted below.
        static const QHash<QString, QString> magick{{"bmp", "BMP3"}, {"gif", "GIF"}, {"jpeg", "JPEG"},
                                                    {"png", "PNG"}, {"psd", "PSD"}, {"tga", "TGA"},
                                                    {"tiff", "TIFF"}, {"ico", "PNG"}};
        QVERIFY2(first.startsWith(magick.value(format) + " ") || first.startsWith("ICO "), qPrintable(first));
        if (format == "ico") {
            QCOMPARE(lines.size(), 6); // 256, 128, 64, 48, 32 and 16 pixels
            QVERIFY(lines.last().contains(" 16x16 "));
        }
        // Formats that hold transparency keep it.
        if (source == "alpha.png" && QStringList{"png", "tga", "tiff", "gif", "ico"}.contains(format))
            QVERIFY2(first.endsWith("True") || first.endsWith("Blend"), qPrintable(first));
    }
    // No .part file may remain in m_dir after a successful write.
    QCOMPARE(strayFiles(m_dir.path(), {}).filter(".part").size(), 0);
}

void TestSips::readsSources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("heic") << "src.heic" << QSize(64, 48);
    QTest::newRow("avif") << "src.avif" << QSize(64, 48);
    QTest::newRow("dng") << "src.dng" << QSize(32, 24);
    QTest::newRow("psd") << "src.psd" << QSize(64, 48);
    QTest::newRow("tga") << "src.tga" << QSize(64, 48);
    QTest::newRow("ico") << "src.ico" << QSize(48, 48); // the largest picture
    QTest::newRow("icns") << "src.icns" << QSize(128, 128);
    // The PDF row's size is set in the slot from the page drawn there.
    QTest::newRow("pdf first page") << "src.pdf" << QSize(0, 0);
}

void TestSips::readsSources()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QString source = path(name);
    // Each row rewrites base.png, a 64 by 48 solid colour, and derives its source from it with a
    // tool made for that format.
    QImage base(64, 48, QImage::Format_RGB32);
    base.fill(QColor(200, 40, 40));
    const QString png = path("base.png");
    QVERIFY(base.save(png));
    const QString ext = QFileInfo(name).suffix();
    if (ext == "heic" || ext == "avif") {
        QStringList args{"-o", source, png};
        // heif-enc writes HEIC by default; -A selects AVIF.
        if (ext == "avif")
            args.prepend("-A");
        QCOMPARE(runProgram("heif-enc", args).exitCode, 0);
    } else if (ext == "dng") {
        QVERIFY(writeTinyDng(source, 32, 24));
    } else if (ext == "psd" || ext == "tga") {
        QCOMPARE(runProgram("convert-im6.q16", {png, source}).exitCode, 0);
    } else if (ext == "ico") {
        // icon:auto-resize stores 48-, 32- and 16-pixel pictures, and the tool is expected to pick
        // the largest, 48 by 48.
        QCOMPARE(runProgram("convert-im6.q16", {png, "-define", "icon:auto-resize=48,32,16", source}).exitCode, 0);
    } else if (ext == "icns") {
        // Qt's own ICNS writer makes the file, independent of ours.
        QImage icon = base.scaled(128, 128);
        QImageWriter writer(source, "icns");
        QVERIFY2(writer.write(icon), qPrintable(writer.errorString()));
    } else if (ext == "pdf") {
        QPdfWriter writer(source);
        writer.setPageSize(QPageSize(QSizeF(144, 72), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, writer.width() / 2.0, writer.height()), Qt::blue);
        painter.end();
        size = QSize(300, 150); // 2 × 1 inch at 150 dots per inch
    }
    const QString output = path(name + ".png");
    const ToolRun run = runProgram(helperTool("sips"), {"-s", "format", "png", source, "--out", output});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Prints the size and the pixels at (1,1) and (width - 2, 1) on the top row; for the 300-pixel
    // PDF render that is x = 298, in the white right half, while (1,1) is in the blue half.
    const ToolRun info = runProgram("identify", {"-format", QStringLiteral("%wx%h %[pixel:p{1,1}] %[pixel:p{%1,1}]").arg(size.width() - 2), output});
    QCOMPARE(info.exitCode, 0);
    const QString text = QString::fromUtf8(info.out);
    QVERIFY2(text.startsWith(QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height())), qPrintable(text));
    // HEIC and AVIF are checked for size only, DNG must print some colour, and every other source
    // must keep 200,40,40 exactly.
    if (ext == "pdf")
        QVERIFY2(text.contains("srgb(0,0,255)") && text.contains("srgb(255,255,255)"), qPrintable(text)); // blue left, white right
    else if (ext == "dng")
        QVERIFY2(text.contains("srgb("), qPrintable(text));
    else if (ext != "heic" && ext != "avif")
        QVERIFY2(text.contains("srgb(200,40,40)") || text.contains("srgba(200,40,40,1)"), qPrintable(text));
}

void TestSips::failsCleanly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::green);
        image.save(&buffer, "JPEG");
    }
    // 4000 bytes of a fixed pattern, the same on every run, used as a corrupt body after real
    // signatures.
    QByteArray noise(4000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    // A photo holding a thumbnail (a JPEG of its own, end marker and all,
    // in its EXIF block), cut in the middle of its own picture.
    QByteArray thumbnail;
    {
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(&buffer, "JPEG");
    }
    QByteArray photo;
    {
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        QImage image(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * x + y) % 256, (x ^ y) % 256));
        image.save(&buffer, "JPEG", 90);
    }
    // An EXIF block with a minimal little-endian TIFF header followed by a complete JPEG
    // thumbnail, with the thumbnail's own end marker inside the photo.
    const QByteArray exif = QByteArray("Exif\0\0II*\0\x08\0\0\0\0\0", 16) + thumbnail;
    // The APP1 segment goes right after the photo's first two bytes; its two-byte big-endian
    // length counts the length field itself plus the EXIF data, hence the + 2.
    const QByteArray withThumbnail = photo.left(2) + QByteArray("\xFF\xE1", 2) + char((exif.size() + 2) >> 8)
                                   + char((exif.size() + 2) & 0xFF) + exif + photo.mid(2);
    // Cutting half the photo's length from the end leaves the thumbnail whole and cuts the main
    // picture.
    const QByteArray cutWithThumbnail = withThumbnail.left(withThumbnail.size() - photo.size() / 2);
    // Rows with an empty expected text need only the one-line sips error, not any particular
    // words.
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "png" << "truncated";
    for (const char *format : {"png", "bmp", "pdf"})
        QTest::addRow("truncated jpeg holding a thumbnail to %s", format)
            << "thumbnail.jpg" << cutWithThumbnail << format << "truncated";
    QTest::newRow("corrupt png") << "noise.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) + noise << "png" << "";
    QTest::newRow("corrupt psd") << "bad.psd" << QByteArray("8BPS\0\x01", 6) + noise << "png" << "";
    QTest::newRow("corrupt heic") << "bad.heic" << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + noise
                                  << "png" << "";
    QTest::newRow("corrupt dng") << "bad.dng" << QByteArray("II*\0", 4) + noise << "png" << "";
    QTest::newRow("empty") << "empty.png" << QByteArray() << "png" << "empty";
    // An empty name means no file is written, and the slot reads absent.png.
    QTest::newRow("missing") << "" << QByteArray() << "png" << "";
}

void TestSips::failsCleanly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString input = dir.filePath(name.isEmpty() ? "absent.png" : name);
    if (!name.isEmpty()) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const ToolRun run =
        runProgram(helperTool("sips"), {"-s", "format", format, input, "--out", dir.filePath("out." + format)});
    QCOMPARE(run.exitCode, 1);
    // Exactly one line of stderr.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.err.startsWith("sips: "));
    if (!expected.isEmpty())
        QVERIFY2(run.err.contains(expected.toUtf8()), run.err.constData());
    // Nothing but the input may be left in the directory: neither an output nor a partial file.
    QCOMPARE(strayFiles(dir.path(), {name}), QStringList());
}

void TestSips::keepsJpegPhotos_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("profile");
    // ImageMagick's -sampling-factor for the photo; Qt's writer (4:2:0) when empty.
    QTest::addColumn<QString>("sampling");
    // Odd sizes put partial blocks and half chroma samples at the edges.
    QTest::newRow("png") << "png" << 0 << false << "";
    QTest::newRow("tiff with a colour profile") << "tiff" << 0 << true << "";
    QTest::newRow("png with a colour profile") << "png" << 0 << true << "";
    QTest::newRow("heic") << "heic" << 0 << false << "";
    QTest::newRow("heic from 4:4:4") << "heic" << 0 << false << "1x1";
    QTest::newRow("heic from 4:2:2") << "heic" << 0 << false << "2x1";
    // The orientation is a QImageIOHandler transformation written into the JPEG; the output is
    // expected to show the picture already turned.
    QTest::newRow("png turned by exif") << "png" << int(QImageIOHandler::TransformationRotate90) << false << "";
    QTest::newRow("heic turned by exif") << "heic" << int(QImageIOHandler::TransformationRotate90) << false << "";
}

// A photo keeps its pixels, its turn and its colour profile: PNG and TIFF
// exactly as the JPEG decodes, HEIC within lossy error.
void TestSips::keepsJpegPhotos()
{
    QFETCH(QString, format);
    QFETCH(int, orientation);
    QFETCH(bool, profile);
    QFETCH(QString, sampling);
    QTemporaryDir dir;
    // 301 by 203 are the odd sizes that the data comment refers to.
    QImage photo(301, 203, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5 + x) % 256, (x ^ y) % 256));
    if (profile)
        photo.setColorSpace(QColorSpace::DisplayP3);
    const QString source = dir.filePath("photo.jpg");
    QImageWriter writer(source, "jpeg");
    writer.setQuality(90);
    // Orientation 0 writes no turn; Rotate90 asks Qt's JPEG writer to store one.
    writer.setTransformation(QImageIOHandler::Transformations(orientation));
    QVERIFY(writer.write(photo));
    // With a sampling factor, ImageMagick rewrites the JPEG from a PNG of the same picture; the
    // rows that do this set no turn and no profile.
    if (!sampling.isEmpty()) {
        const QString png = dir.filePath("photo.png");
        QVERIFY(photo.save(png));
        QVERIFY(QFile::remove(source));
        QCOMPARE(runProgram("convert", {png, "-sampling-factor", sampling, "-quality", "90", source}).exitCode, 0);
        QVERIFY(QFile::remove(png));
    }
    QImageReader sourceReader(source);
    // The expected picture is the JPEG as Qt decodes it with its turn applied, so JPEG loss is
    // already in both sides of the comparison.
    sourceReader.setAutoTransform(true);
    const QImage expected = sourceReader.read().convertToFormat(QImage::Format_RGB32);

    const QString output = dir.filePath("photo-out." + format);
    const ToolRun run = runProgram(helperTool("sips"), {"-s", "format", format, source, "--out", output});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(strayFiles(dir.path(), {"photo.jpg", "photo-out." + format}), QStringList());
    QString decodable = output;
    if (format == "heic") {
        decodable = dir.filePath("decoded.png");
        // heif-convert decodes HEIC to PNG so that QImage can read it.
        QCOMPARE(runProgram("heif-convert", {output, decodable}).exitCode, 0);
    }
    QImage result(decodable);
    QCOMPARE(result.size(), expected.size());
    if (profile)
        QCOMPARE(result.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    result = result.convertToFormat(QImage::Format_RGB32);
    result.setColorSpace(expected.colorSpace()); // pixels compared, not their tags
    if (format != "heic") {
        // PNG and TIFF must equal the decoded JPEG pixel for pixel.
        QVERIFY(result == expected);
        return;
    }
    qint64 difference = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = expected.pixel(x, y), b = result.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Mean absolute difference per channel; for example, a total of 1,000,000 over 301 × 203 × 3 =
    // 183,309 samples is about 5.5, under the limit of 6.
    const double mean = double(difference) / (3.0 * expected.width() * expected.height());
    QVERIFY2(mean < 6.0, qPrintable(QString::number(mean)));
}

// Small files holding many copies of one large picture (and a larger one
// last): the tool reads every picture's declared size, decodes only the
// largest, and so converts within a 1 GB address space, where decoding them
// all would need several gigabytes.
void TestSips::pictureBombsStayWithinMemory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // At four bytes a pixel each red copy is 64 MB, so decoding all 40 would take about 2.6 GB;
    // the blue one at 4100 square is about 67 MB.
    const int copies = 40, side = 4000, larger = 4100;
    QTest::newRow("ico") << "bomb.ico" << icoBomb(copies, side, larger);
    QTest::newRow("icns") << "bomb.icns" << icnsBomb(copies, side, larger);
    QTest::newRow("tiff pages") << "bomb.tiff" << tiffBomb(copies, side, larger);
}

void TestSips::pictureBombsStayWithinMemory()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // The red PNG is stored once and solid rows deflate well, so the whole file stays under 8 MiB.
    QVERIFY(content.size() < 8 * 1024 * 1024);
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    const QString output = path(name + ".png");
    // prlimit --as caps the tool's address space at 1 GiB (1073741824 bytes).
    const ToolRun run = runProgram("prlimit", {"--as=1073741824", "--", helperTool("sips"), "-s", "format", "png",
                                                file.fileName(), "--out", output});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QImageReader result(output);
    // The output must be the larger blue picture, 4100 square; QImageReader reports the size from
    // the header before decoding.
    QCOMPARE(result.size(), QSize(4100, 4100));
    // The decoded picture is a temporary; only a 4 by 4 corner is kept, and the output is removed
    // afterwards.
    const QImage corner = result.read().copy(0, 0, 4, 4);
    QCOMPARE(QColor(corner.pixel(1, 1)), QColor(Qt::blue));
    QFile::remove(output);
}

// A progressive JPEG is decoded from a buffer of all its coefficients,
// kept until the last row, besides the picture itself where the whole
// picture is held. Pictures whose decoding would take more than the pixel
// budget's worth of memory are refused at once, naming the limit, and the
// tool stays within a 1 GB address space; smaller ones convert within it.
// The pictures are mid grey, written in a megabyte or two: one scan of one
// bit a block.
void TestSips::progressiveJpegsWithinMemory_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("halvedChroma");
    QTest::addColumn<QString>("format"); // png goes a band of rows at a time, bmp and jpeg through the whole picture
    QTest::addColumn<bool>("converts");
    // 14000 square is 196 million pixels.
    const QSize largest(14000, 14000); // within the pixel limit
    // Of the 196-megapixel rows only 4:2:0 to png converts; full chroma, or a target that goes
    // through the whole picture, is refused.
    QTest::newRow("196 megapixels 4:4:4 to png") << largest << false << "png" << false;
    QTest::newRow("196 megapixels 4:4:4 to bmp") << largest << false << "bmp" << false;
    QTest::newRow("196 megapixels 4:2:0 to jpeg") << largest << true << "jpeg" << false;
    QTest::newRow("196 megapixels 4:2:0 to png") << largest << true << "png" << true;
    QTest::newRow("64 megapixels 4:4:4 to png") << QSize(8000, 8000) << false << "png" << true;
    QTest::newRow("64 megapixels 4:2:0 to jpeg") << QSize(8000, 8000) << true << "jpeg" << true;
}

void TestSips::progressiveJpegsWithinMemory()
{
    QFETCH(QSize, size);
    QFETCH(bool, halvedChroma);
    QFETCH(QString, format);
    QFETCH(bool, converts);
    // Each row gets its own source name from its data tag, with spaces turned into hyphens.
    const QString source = path(QStringLiteral("progressive-%1.jpg").arg(QTest::currentDataTag()).replace(' ', '-'));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray jpeg = dcOnlyProgressiveJpeg(size, halvedChroma);
    QVERIFY(jpeg.size() < 2 * 1024 * 1024);
    QCOMPARE(file.write(jpeg), jpeg.size());
    file.close();
    // The fixture is what it claims to be.
    QImageReader header(source);
    // QImageReader reads only the header here and confirms the declared size before the tool runs.
    QCOMPARE(header.size(), size);

    const QString output = path(QStringLiteral("progressive-out.") + format);
    // An output left from an earlier row is removed first, so the absence check below tells us
    // about this run.
    QFile::remove(output);
    const ToolRun run = runProgram("prlimit", {"--as=1073741824", "--", helperTool("sips"), "-s", "format", format,
                                                source, "--out", output});
    // The source is removed as soon as the run has finished, since large pictures follow.
    QFile::remove(source);
    if (!converts) {
        QCOMPARE(run.exitCode, 1);
        // Both halves of the message must appear: the cost of decoding and the limit the program
        // keeps.
        QVERIFY2(run.err.contains("is stored in several scans: decoding it takes")
                     && run.err.contains("this program decodes a picture within"),
                 run.err.constData());
        QVERIFY(!QFile::exists(output));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QImageReader result(output);
    QCOMPARE(result.size(), size);
    QFile::remove(output);
}

// A copy of sips in a tree without lib/velmora: PDF and camera RAW inputs
// fail with the reinstall message, other pictures still convert.
void TestSips::needsReadersModuleOnlyForPdfAndRaw_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("converts");
    QTest::newRow("pdf") << "page.pdf" << false;
    QTest::newRow("dng") << "photo.dng" << false;
    QTest::newRow("png") << "picture.png" << true;
}

void TestSips::needsReadersModuleOnlyForPdfAndRaw()
{
    QFETCH(QString, name);
    QFETCH(bool, converts);
    QTemporaryDir tree;
    // The copy sits under libexec in a fresh temporary tree that lacks the lib directory named in
    // the comment above.
    QVERIFY(QDir(tree.path()).mkpath("libexec/velmora"));
    const QString sips = tree.filePath("libexec/velmora/sips");
    QVERIFY(QFile::copy(helperTool("sips"), sips));
    QTemporaryDir dir;
    const QString input = dir.filePath(name);
    const QString ext = QFileInfo(name).suffix();
    if (ext == "pdf") {
        QPdfWriter writer(input);
        QPainter painter(&writer);
        // The painter and the writer end at the close of this branch, which finishes the PDF
        // before the run.
        painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    } else if (ext == "dng") {
        QVERIFY(writeTinyDng(input, 32, 24));
    } else {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(input));
    }
    const ToolRun run = runProgram(sips, {"-s", "format", "png", input, "--out", dir.filePath("out.png")});
    if (converts) {
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(QFileInfo::exists(dir.filePath("out.png")));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    // The single stderr line must name the load failure and ask for a reinstall.
    QVERIFY2(run.err.startsWith("sips: ") && run.err.contains("could not be loaded") && run.err.contains("Reinstall Velmora."),
             run.err.constData());
    // A failed conversion leaves only the input in the directory.
    QCOMPARE(strayFiles(dir.path(), {name}), QStringList());
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestSips)
#include "tst_sips.moc"
