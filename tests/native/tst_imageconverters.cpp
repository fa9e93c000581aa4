// Pictures inside the process: loader, writer, icons, video frames, web pages.
#include "NativeFixtures.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/native/NativeConverters.h"
#include "platform/images/IcoWriter.h"
#include "platform/images/ImageCodecs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace NativeFixtures;

namespace {

QImage solid(int width, int height, QColor colour)
{
    // ARGB32 keeps an alpha channel, so callers can fill with translucent or transparent colours
    // as well as opaque ones.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Sizes and dimensions of the entries of an ICO file, from its directory.
QList<int> icoEntrySizes(const QByteArray &ico)
{
    QList<int> sizes;
    // Six bytes is the ICO header (reserved, type, count); anything shorter yields an empty list
    // rather than reading past the end.
    if (ico.size() < 6)
        return sizes;
    // The entry count is a little-endian 16-bit value at bytes 4 and 5.
    const int count = uchar(ico[4]) | (uchar(ico[5]) << 8);
    // Each directory entry is 16 bytes after the header; the loop stops early if the data is cut
    // short, so a truncated directory returns only the entries fully present.
    for (int i = 0; i < count && 6 + i * 16 + 16 <= ico.size(); ++i) {
        const int width = uchar(ico[6 + i * 16]);
        // The width byte cannot hold 256, so the ICO format stores 0 for it; the helper maps it
        // back.
        sizes.append(width == 0 ? 256 : width);
    }
    return sizes;
}

// Picture entries of an ICNS file (table of contents and version left out).
QStringList icnsPictureTypes(const QByteArray &icns)
{
    QStringList types;
    if (!icns.startsWith("icns"))
        return types;
    // The first 8 bytes are the "icns" magic and the total file length; entries start right after.
    qsizetype at = 8;
    while (at + 8 <= icns.size()) {
        const QString type = QString::fromLatin1(icns.mid(at, 4));
        // Entry lengths are big-endian and include the 8-byte type and length header itself.
        const quint32 length = (quint32(uchar(icns[at + 4])) << 24) | (quint32(uchar(icns[at + 5])) << 16)
            | (quint32(uchar(icns[at + 6])) << 8) | quint32(uchar(icns[at + 7]));
        // A length under 8 would not advance past the header and would loop forever or misread, so
        // parsing stops there.
        if (length < 8)
            break;
        if (type != QStringLiteral("TOC ") && type != QStringLiteral("icnV") && type != QStringLiteral("info"))
            types.append(type);
        // Jumping by the full entry length skips the picture data to the next entry's header.
        at += length;
    }
    return types;
}

} // namespace

class TestImageConverters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every test file lives in the per-run temporary directory, which QTemporaryDir removes with
    // its contents when the test object is destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Returns an empty string when the file cannot be opened or the writer fails, so callers check
    // isEmpty(); the writer's error text is dropped. The returned path stays valid after the QFile
    // goes out of scope and closes.
    QString writeIco(const QString &name, const QList<QImage> &pictures)
    {
        QFile file(path(name));
        QString error;
        if (!file.open(QIODevice::WriteOnly) || !IcoWriter::write(pictures, &file, &error))
            return {};
        return file.fileName();
    }

private slots:
    void loadImageChoosesTheLargestPicture()
    {
        // Three pictures in non-sorted order, so choosing by position would not give the 256 x 256
        // one.
        const QString three = writeIco(QStringLiteral("three.ico"),
                                       {solid(16, 16, Qt::red), solid(256, 256, Qt::green), solid(32, 32, Qt::blue)});
        QVERIFY(!three.isEmpty());
        const auto largest = ConversionEngine::loadImage(three);
        QVERIFY(largest);
        QCOMPARE(largest->size(), QSize(256, 256));

        // Equal areas: the earlier picture wins.
        const QString tie = writeIco(QStringLiteral("tie.ico"), {solid(32, 32, Qt::red), solid(32, 32, Qt::blue)});
        // Two 32 x 32 pictures of equal area; red is first, so reading red at (5,5) shows ties
        // keep the earlier entry.
        QCOMPARE(QColor(ConversionEngine::loadImage(tie)->pixel(5, 5)), QColor(Qt::red));

        // More than eight pictures: the first decodable one, not the largest.
        QList<QImage> many;
        // Nine entries, with only entry 2 at 64 x 64 and the rest at 16 x 16; the loader returning
        // 16 x 16 shows it takes the first entry instead of searching for the largest.
        for (int i = 0; i < 9; ++i)
            many.append(solid(i == 2 ? 64 : 16, i == 2 ? 64 : 16, Qt::yellow));
        const QString nine = writeIco(QStringLiteral("nine.ico"), many);
        QCOMPARE(ConversionEngine::loadImage(nine)->size(), QSize(16, 16));

        // ... and when the first one does not decode, the second one.
        many[0] = solid(128, 128, Qt::yellow);
        many[1] = solid(32, 32, Qt::red);
        const QString broken = writeIco(QStringLiteral("broken-first.ico"), many);
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The first directory entry's data offset; spoil that picture's data.
            const auto *entry = reinterpret_cast<const uchar *>(bytes.constData()) + 6;
            const quint32 offset = entry[12] | (entry[13] << 8) | (entry[14] << 16) | (quint32(entry[15]) << 24);
            // Guards the overwrite so the 64 filler bytes stay inside the file.
            QVERIFY(offset + 64 <= quint32(bytes.size()));
            // Overwriting the start of the picture data destroys its header, so that entry no
            // longer decodes while the directory stays intact.
            bytes.replace(offset, 64, QByteArray(64, '\xEE'));
            // The file was opened ReadWrite and fully read, so the position must go back to the
            // start before the modified bytes are written over the old ones.
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const auto second = ConversionEngine::loadImage(broken);
        QVERIFY(second);
        QCOMPARE(second->size(), QSize(32, 32));
        QCOMPARE(QColor(second->pixel(5, 5)), QColor(Qt::red));

        QFile junk(path(QStringLiteral("junk.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        // A file with a picture extension but arbitrary text content must give no image, not an
        // empty or garbage one.
        QVERIFY(!ConversionEngine::loadImage(junk.fileName()));
    }

    void writeImageByExtension()
    {
        const QImage picture = solid(40, 30, Qt::darkCyan);
        const QString jpg = path(QStringLiteral("out.jpg"));
        ConversionEngine::writeImage(picture, jpg, QStringLiteral("jpg"), 0.9);
        QFile file(jpg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every JPEG stream opens with the bytes FF D8 FF, so this checks real JPEG output rather
        // than just a file named .jpg.
        QVERIFY(file.read(3).startsWith("\xFF\xD8\xFF"));

        const QString odd = path(QStringLiteral("out.xyz"));
        try {
            ConversionEngine::writeImage(picture, odd, QStringLiteral("xyz"), 0.9);
            QFAIL("an unknown format was written");
        } catch (const ConversionFailure &error) {
            // The failure names the step kind and the rejected format, compared as a whole value.
            QCOMPARE(error, ConversionFailure::unsupportedStep(QStringLiteral("image"), QStringLiteral("xyz")));
        }
        // An unknown format must not leave a partly written or empty file behind.
        QVERIFY(!QFile::exists(odd));
    }

    // PNG output keeps every pixel of every layout it writes itself (8-bit
    // colour with and without alpha, grey, palettes) and of those it leaves
    // to Qt (16-bit), over more rows than one band of the writer.
    void pngKeepsEveryPixel_data()
    {
        // Formats are passed as int because QImage::Format is not registered as a test data type;
        // each row is named by its numeric value.
        QTest::addColumn<int>("format");
        for (const QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
              QImage::Format_RGBA8888, QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_Mono,
              QImage::Format_MonoLSB, QImage::Format_RGBA64})
            QTest::newRow(QByteArray::number(int(format)).constData()) << int(format);
    }
    void pngKeepsEveryPixel()
    {
        QFETCH(int, format);
        // 37 x 150 gives an odd width and 150 rows, more than one band of the writer.
        QImage source(37, 150, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 3) & 0xFF, (x * y) & 0xFF, (x + y) % 3 ? 255 : 96));
        // Comparison later is against this converted picture, not the source, so colour or alpha
        // lost by the conversion itself (Mono, Grayscale8, RGB32) does not fail the test.
        QImage picture = source.convertToFormat(QImage::Format(format));
        if (picture.format() == QImage::Format_Indexed8) {
            // A palette with a translucent entry.
            QList<QRgb> colours{qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 80), qRgba(20, 200, 20, 255)};
            // The palette built by the conversion is replaced with three entries, the second
            // translucent, and every pixel is set to index (x + y) % 3 so all three entries
            // appear.
            picture.setColorTable(colours);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, uint((x + y) % 3));
        }
        // Text metadata is set to check that the writer carries it into the PNG file.
        picture.setText(QStringLiteral("Title"), QStringLiteral("bands"));
        const QString out = path(QStringLiteral("layout.png"));
        QString error;
        QVERIFY2(ImageCodecs::writeImage(picture, out, QStringLiteral("png"), 0.9, &error), qPrintable(error));
        const QImage back(out);
        QVERIFY(!back.isNull());
        QCOMPARE(back.size(), picture.size());
        QCOMPARE(back.text(QStringLiteral("Title")), QStringLiteral("bands"));
        // Both sides are brought to ARGB32 so pixel() returns comparable unpremultiplied values
        // whatever the stored layout.
        const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
        const QImage actual = back.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                QVERIFY2(actual.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }

    void icoHoldsSixSizesCentred()
    {
        const QString png = path(QStringLiteral("wide.png"));
        // A 2:1 source, so each square icon size needs padding above and below.
        QVERIFY(solid(200, 100, Qt::red).save(png));
        const QString ico = path(QStringLiteral("wide.ico"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertToICO(png, ico, recordingContext(recorder));
        // The converter logs exactly one line, naming the size range and the source dimensions.
        QCOMPARE(recorder->lines, QStringList{QStringLiteral("Drawing icon sizes 256 to 16 from 200x100")});
        QFile file(ico);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Entries appear largest first, six sizes from 256 down to 16.
        QCOMPARE(icoEntrySizes(file.readAll()), (QList<int>{256, 128, 64, 48, 32, 16}));

        // The 32-pixel picture: 32 x 16 of red, transparent bands of 8 above and below.
        QList<QImage> pictures = ImageCodecs::readAllImages(ico);
        QImage icon32;
        for (const QImage &picture : pictures)
            if (picture.width() == 32)
                icon32 = picture.convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!icon32.isNull());
        // Scaled to fit, 200 x 100 becomes 32 x 16, centred with 8 transparent rows above (rows 0
        // to 7) and below (rows 24 to 31); rows 3 and 28 fall in those bands and row 16 in the red
        // middle.
        QCOMPARE(qAlpha(icon32.pixel(16, 3)), 0);
        QCOMPARE(qAlpha(icon32.pixel(16, 28)), 0);
        QCOMPARE(QColor(icon32.pixel(16, 16)), QColor(Qt::red));
    }

    void iconsFromPictureAndCameraRaw_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        // The size column is the source dimension expected in the first log line.
        QTest::newRow("png") << "logo.png" << "300x200";
        QTest::newRow("camera raw") << "shot.dng" << "64x48";
    }
    void iconsFromPictureAndCameraRaw()
    {
        QFETCH(QString, name);
        QFETCH(QString, size);
        const QString source = path(name);
        if (name.endsWith(QStringLiteral(".dng"))) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A camera raw file from the fixtures, to check that the icon path reads raw input as
            // well as ordinary pictures.
            file.write(linearDng(64, 48));
        } else {
            QVERIFY(solid(300, 200, Qt::blue).save(source));
        }

        const QString icns = source + QStringLiteral(".icns");
        auto recorder = std::make_shared<Recorder>();
        // No transcoder is named, so the source is read in-process before drawing sizes.
        ConversionEngine::convertToICNS(source, icns, std::nullopt, recordingContext(recorder));
        QCOMPARE(recorder->lines.value(0), QStringLiteral("Drawing icon sizes from ") + size);
        // The second log line is the iconutil command on a temporary iconset folder.
        QVERIFY(recorder->lines.value(1).startsWith(QStringLiteral("iconutil -c icns Velmora-")));
        QVERIFY(recorder->lines.value(1).endsWith(QStringLiteral(".iconset")));
        QFile icnsFile(icns);
        QVERIFY(icnsFile.open(QIODevice::ReadOnly));
        // Ten picture entries are expected once the table of contents, version and info entries
        // are excluded.
        QCOMPARE(icnsPictureTypes(icnsFile.readAll()).size(), 10);

        const QString ico = source + QStringLiteral(".ico");
        ConversionEngine::convertToICO(source, ico, recordingContext(recorder));
        QFile icoFile(ico);
        QVERIFY(icoFile.open(QIODevice::ReadOnly));
        // The same source also becomes a six-size ICO, reusing the recorder.
        QCOMPARE(icoEntrySizes(icoFile.readAll()), (QList<int>{256, 128, 64, 48, 32, 16}));
        // After both conversions no iconset folder may remain in the system temporary directory.
        QVERIFY(QDir::temp().entryList({QStringLiteral("Velmora-*.iconset")}, QDir::Dirs).isEmpty());
    }

    void icnsWithMissingImageMagickLeavesNothing()
    {
        const QString source = path(QStringLiteral("photo.svg"));
        QFile svg(source);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
        svg.close();
        // Temporary entries with the converter's prefix are listed first, so leftovers can be
        // detected by comparison afterwards.
        const QStringList before = QDir::temp().entryList({QStringLiteral("Velmora-*")});
        auto recorder = std::make_shared<Recorder>();
        StepContext context = recordingContext(recorder);
        // The tool path for magick points at a file that does not exist, forcing the missing-tool
        // failure.
        context.toolPaths.insert(QStringLiteral("magick"), path(QStringLiteral("no-such-magick")));
        try {
            ConversionEngine::convertToICNS(source, path(QStringLiteral("photo.icns")), QStringLiteral("magick"), context);
            QFAIL("the icon was made without ImageMagick");
        } catch (const ConversionFailure &error) {
            QCOMPARE(error.kind(), ConversionFailure::Case::missingTool);
            // The failure names the tool key, not the path it was looked up at.
            QCOMPARE(error.first(), QStringLiteral("magick"));
        }
        // Only the transcoding step is logged; nothing after the failed tool call runs.
        QCOMPARE(recorder->lines, QStringList{QStringLiteral("magick photo.svg -> PNG")});
        // The temporary directory must look exactly as before, so any work folder made for the
        // failed attempt is removed.
        QCOMPARE(QDir::temp().entryList({QStringLiteral("Velmora-*")}), before);
    }

    void unreadableIconSourceNamesTheInput()
    {
        const QString bad = path(QStringLiteral("bad.png"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("nope");
        file.close();
        auto recorder = std::make_shared<Recorder>();
        try {
            ConversionEngine::convertToICO(bad, path(QStringLiteral("bad.ico")), recordingContext(recorder));
            QFAIL("an unreadable picture became an icon");
        } catch (const ConversionFailure &error) {
            // The failure is reported as a failed ImageIO command whose message names the input
            // file by its base name and says its content is not PNG.
            QCOMPARE(error, ConversionFailure::commandFailed(QStringLiteral("ImageIO"),
                                                             QStringLiteral("bad.png could not be read as an image. The file is not a "
                                                                            "readable picture: its content is not in the PNG format.")));
        }
    }

    void webPageEmbedsThePicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("title");
        QTest::newRow("jpg") << "photo.jpg" << "jpg" << "image/jpeg" << "photo";
        // Characters special to HTML in the file name must be escaped in both the title and the
        // alt text.
        QTest::newRow("escaped title") << "a&b<c>.png" << "png" << "image/png" << "a&amp;b&lt;c&gt;";
        // The picture is saved as PNG but named .tiff; an extension the page does not map falls
        // back to image/png.
        QTest::newRow("unknown extension") << "scan.tiff" << "tiff" << "image/png" << "scan";
    }
    void webPageEmbedsThePicture()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, mime);
        QFETCH(QString, title);
        const QString picture = path(name);
        // Only the jpg row is saved as JPEG; both other rows get PNG content.
        QVERIFY(solid(24, 12, Qt::magenta).save(picture, from == QStringLiteral("jpg") ? "JPEG" : "PNG"));
        const QString html = path(name + QStringLiteral(".html"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertImageToHTML(from, picture, html, std::nullopt, recordingContext(recorder));
        QCOMPARE(recorder->lines, QStringList{QStringLiteral("Embedding ") + name + QStringLiteral(" in a web page")});

        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        QVERIFY(page.startsWith(QStringLiteral("<!doctype html>\n<html>\n")));
        QVERIFY(page.endsWith(QStringLiteral("</body>\n</html>")));
        // Six newlines means the page is exactly seven lines, from the doctype to the closing html
        // tag with no trailing newline.
        QCOMPARE(page.count(QLatin1Char('\n')), 6);
        QVERIFY(page.contains(QStringLiteral("<title>") + title + QStringLiteral("</title>")));
        QVERIFY(page.contains(QStringLiteral("<img alt=\"") + title + QStringLiteral("\"")));

        // The data URL decodes to the very bytes of the picture.
        const QRegularExpression dataURL(QStringLiteral("src=\"data:([^;]+);base64,([A-Za-z0-9+/=]+)\">"));
        const QRegularExpressionMatch match = dataURL.match(page);
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), mime);
        QFile original(picture);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The payload must equal the file's bytes exactly, so the picture is embedded as is, not
        // decoded and re-encoded.
        QCOMPARE(QByteArray::fromBase64(match.captured(2).toLatin1()), original.readAll());
    }

    // ImageMagick as the transcoder reads the named picture even when its
    // name looks like a frame-number pattern and a look-alike file exists.
    void magickTranscoderReadsTheNamedPicture()
    {
        // A name containing %d, with a blue mark0.png beside it; if the name were expanded as a
        // frame pattern the blue file would be read instead.
        const QString picture = path(QStringLiteral("mark%d.png"));
        QVERIFY(solid(6, 4, Qt::red).save(picture, "PNG"));
        QVERIFY(solid(6, 4, Qt::blue).save(path(QStringLiteral("mark0.png")), "PNG"));
        const QString html = path(QStringLiteral("mark.html"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertImageToHTML(QStringLiteral("png"), picture, html, QStringLiteral("magick"),
                                             recordingContext(recorder));
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRegularExpression dataURL(QStringLiteral("base64,([A-Za-z0-9+/=]+)\""));
        const QRegularExpressionMatch match = dataURL.match(QString::fromUtf8(file.readAll()));
        QVERIFY(match.hasMatch());
        const QImage embedded = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()));
        // Red in the embedded picture proves the named file was the one read.
        QCOMPARE(embedded.pixelColor(0, 0), QColor(Qt::red));
    }

    void videoFrameHonoursRotation_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("target");
        QTest::newRow("mp4 to png") << "mp4" << "png";
        QTest::newRow("mov to jpg") << "mov" << "jpg";
        QTest::newRow("mp4 to heic") << "mp4" << "heic";
    }
    void videoFrameHonoursRotation()
    {
        QFETCH(QString, container);
        QFETCH(QString, target);
        // Encoded upright, then given a quarter-turn display rotation.
        const QString upright = path(QStringLiteral("upright-") + target + QLatin1Char('.') + container);
        const QString movie = path(QStringLiteral("clip-") + target + QLatin1Char('.') + container);
        // A 320 x 240 test pattern is encoded first, without rotation.
        QCOMPARE(run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=10:duration=3"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      upright})
                     .exitCode,
                 0);
        // Stream copy adds a rotate=90 tag to the video stream without re-encoding, so the stored
        // frames stay 320 x 240.
        QCOMPARE(run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), upright, QStringLiteral("-c"),
                      QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), movie})
                     .exitCode,
                 0);
        const QString still = path(QStringLiteral("still-") + container + QLatin1Char('.') + target);
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::grabVideoFrame(movie, still, target, recordingContext(recorder));
        // The grab logs one line naming the movie by file name only.
        QCOMPARE(recorder->lines, QStringList{QStringLiteral("AVFoundation: frame from ") + QFileInfo(movie).fileName()});
        const QImage frame = ImageCodecs::readImage(still);
        // Width and height swapped to 240 x 320 show the quarter-turn display rotation was applied
        // to the grabbed frame.
        QCOMPARE(frame.size(), QSize(240, 320));
    }

    // Stop asked for as the grab begins ends it as cancelled, with no picture
    // written: reading the video asks the stop question.
    void stopEndsAVideoFrameGrab()
    {
        const QString movie = path(QStringLiteral("stopped.mp4"));
        QCOMPARE(run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=10:duration=3"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      movie})
                     .exitCode,
                 0);
        const QString still = path(QStringLiteral("stopped.png"));
        // The stop source stays here and the context only holds its token, so the test decides
        // when stop is requested.
        std::stop_source stop;
        StepContext context;
        context.stopToken = stop.get_token();
        // Requesting stop from the log callback fires at the moment the grab announces its start,
        // before any frame is read.
        context.log = [&stop](const QString &line) {
            if (line.startsWith(QLatin1String("AVFoundation: frame from")))
                stop.request_stop();
        };
        // Cancellation must surface as CancellationError, not as a conversion failure.
        QVERIFY_THROWS_EXCEPTION(CancellationError, ConversionEngine::grabVideoFrame(movie, still, QStringLiteral("png"), context));
        // Once cancelled, no output file may exist, not even an empty one.
        QVERIFY(!QFileInfo::exists(still));
    }
};

QTEST_MAIN(TestImageConverters)
#include "tst_imageconverters.moc"
