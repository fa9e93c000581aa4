// The ImageMagick of this machine end to end: file names it would read as
// glob or frame syntax, and the coders its security policy refuses.
#include "RunnerFixtures.h"

#include "converters/engines/EngineRunners.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/FormatSets.h"
#include "platform/images/ImageCodecs.h"
#include "support/TestConversions.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>
#include <zlib.h>

using namespace ConversionEngine;

namespace {

// Red left half, blue right half.
QImage twoColours()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
}

// An animated GIF of `frames` one-pixel frames on a 4000x4000 logical
// screen: a kilobyte that asks for gigabytes once the frames are laid out.
QByteArray screenBomb(int frames)
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("a00fa00f800000");       // 4000x4000, two-colour table
    gif += QByteArray::fromHex("000000ffffff");
    gif += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000"); // loop forever
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray::fromHex("21f904000a000000");  // 0.1 s delay
        const int x = i % 4000;
        gif += char(0x2c);
        gif += char(x & 0xff);
        gif += char(x >> 8);
        gif += QByteArray::fromHex("000001000100") + char(0);
        gif += QByteArray::fromHex("0202440100");        // LZW: one pixel
    }
    gif += char(0x3b);
    return gif;
}

// A GIF of one frame 20,000 pixels wide and one high.
QByteArray wideGif()
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("204e0100800000") + QByteArray::fromHex("000000ffffff");
    gif += QByteArray::fromHex("2c00000000204e010000");
    gif += QByteArray::fromHex("0202440100") + char(0x3b);
    return gif;
}

// A PNG chunk: length, type, data and its CRC, spoilt when `badCrc`.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data, bool badCrc = false)
{
    QByteArray chunk;
    QDataStream(&chunk, QIODevice::WriteOnly) << quint32(data.size());
    chunk += type + data;
    quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4)));
    if (badCrc)
        crc ^= 1;
    QByteArray tail;
    QDataStream(&tail, QIODevice::WriteOnly) << crc;
    return chunk + tail;
}

// A 64 × 64 PNG with 300 text chunks of bad checksums (which its decoder
// only warns about) and a third of its image data.
QByteArray pngOfBadTextAndCutData()
{
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly) << quint32(64) << quint32(64) << quint8(8) << quint8(2) << quint8(0)
                                               << quint8(0) << quint8(0);
    QByteArray rows;
    for (int y = 0; y < 64; ++y) {
        rows += char(0);
        for (int x = 0; x < 64 * 3; ++x)
            rows += char((x * 7 + y) % 256);
    }
    const QByteArray compressed = qCompress(rows).mid(4); // zlib's stream without Qt's length
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    for (int i = 0; i < 300; ++i)
        png += pngChunk("tEXt", "key" + QByteArray(1, '\0') + QByteArray::number(i), true);
    png += pngChunk("IDAT", compressed.left(compressed.size() / 3));
    return png + pngChunk("IEND", {});
}

// A photo-like JPEG of some kilobytes.
QByteArray noisyJpeg()
{
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * x + y) % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The frames of an animated WebP (its ANMF chunks) and their total duration
// in milliseconds. The encoder merges a frame that adds nothing into the one
// before, so the duration tells whether the whole animation came through.
QPair<int, int> webpAnimation(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(12).mid(8) != "WEBP")
        return {-1, -1};
    int frames = 0;
    int milliseconds = 0;
    while (!file.atEnd()) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return {-1, -1};
        quint32 size = 0;
        memcpy(&size, header.constData() + 4, 4);
        const QByteArray data = file.read(size + (size & 1));
        if (header.startsWith("ANMF") && data.size() >= 16) {
            ++frames;
            milliseconds += uchar(data[12]) | uchar(data[13]) << 8 | uchar(data[14]) << 16;
        }
    }
    return {frames, milliseconds};
}

// The largest resident size any finished child of this process reached, in bytes.
qint64 largestChildResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

class TestImageMagick : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_magick;
    QSet<QString> m_tools;

    QString delegateMark() const { return m_root.filePath("delegate-ran"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // ImageMagick's SVG delegate runs "rsvg-convert" through a shell: one
        // found first along PATH leaves a mark when it is started.
        const QString delegates = m_root.filePath("delegates");
        QVERIFY(QDir().mkpath(delegates));
        writeFakeTool(delegates, "rsvg-convert", "touch '" + delegateMark() + "'");
        qputenv("PATH", QFile::encodeName(delegates) + ':' + qgetenv("PATH"));
        m_temp = m_root.filePath("tmp");
        QVERIFY(QDir().mkpath(m_temp));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        m_magick = resolvedToolPath("magick", {}).value_or(QString());
        QVERIFY2(!m_magick.isEmpty(), "no ImageMagick on this machine");
        m_tools = workingToolIDs({});
        QVERIFY(m_tools.contains("magick"));
        // Started from the desktop, the application's working folder is not
        // the files' folder: here it is a folder of its own.
        const QString elsewhere = m_root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir::setCurrent(elsewhere));
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each name through a route the planner gives to ImageMagick; the result
    // sits beside the source under the source's name and shows its picture.
    void awkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::newRow("brackets") << "photo [1].jpg" << "png";
        QTest::newRow("braces") << "set {a,b}.jpg" << "png";
        QTest::newRow("star") << "star*.jpg" << "webp";
        QTest::newRow("question mark") << "what?.jpg" << "png";
        QTest::newRow("frame pattern") << "frame %d.jpg" << "png";
        QTest::newRow("leading dash") << "-leading dash.jpg" << "png";
        QTest::newRow("spaces") << "  two  spaces .jpg" << "png";
        QTest::newRow("non-ASCII") << "naïve Grüße 写真.jpg" << "png";
        QTest::newRow("format prefix") << "png:photo.jpg" << "tga";
        QTest::newRow("brackets to web page") << "scan [2].pcx" << "html";
        QTest::newRow("question mark to icon") << "icon?.pcx" << "icns";
    }
    void awkwardNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        const QString from = QFileInfo(name).suffix();
        const auto plan = ConversionEngine::plan(from, target, m_tools);
        QVERIFY(plan);
        QVERIFY(plan->runner().kind == StepRunner::Kind::magick
                || plan->runner().transcoder == std::optional<QString>(QStringLiteral("magick")));

        const QString folder = m_root.filePath(QStringLiteral("files ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath(name);
        if (from == QLatin1String("pcx")) {
            // ImageMagick writes the PCX fixture, under a plain name.
            const QString png = QDir(folder).filePath("fixture.png");
            QVERIFY(twoColours().save(png));
            int code = 0;
            const QString log = programOutput(m_magick, {png, "PCX:" + QDir(folder).filePath("fixture.pcx")}, &code);
            QVERIFY2(code == 0, qPrintable(log));
            QVERIFY(QFile::rename(QDir(folder).filePath("fixture.pcx"), input));
            QVERIFY(QFile::remove(png));
        } else {
            QVERIFY(twoColours().save(input, "JPEG", 95));
        }
        const QByteArray before = fileDigest(input);

        QStringList log;
        QString output;
        try {
            output = convert(input, directConversion(from, target, "image"), std::nullopt, m_tools, {},
                             [&log](const QString &line) { log.append(line); }, {});
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QString::fromUtf8(error.what()) + " [" + log.join(" | ") + "]"));
        }
        QCOMPARE(output, QDir(folder).filePath(QFileInfo(name).completeBaseName() + "-converted." + target));
        QCOMPARE(fileDigest(input), before);
        // Nothing else appeared beside the source (no frame-numbered files).
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The log names the user's files.
        QVERIFY2(log.join('\n').contains(name), qPrintable(log.join('\n')));

        QImage picture;
        if (target == QLatin1String("html")) {
            QFile file(output);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto data = QRegularExpression("base64,([A-Za-z0-9+/=]+)").match(QString::fromLatin1(file.readAll()));
            QVERIFY(data.hasMatch());
            picture = QImage::fromData(QByteArray::fromBase64(data.captured(1).toLatin1()));
        } else if (target == QLatin1String("icns")) {
            const QList<QImage> sizes = ImageCodecs::readAllImages(output);
            QVERIFY(!sizes.isEmpty());
            picture = sizes.last();
        } else {
            picture = ImageCodecs::readImage(output);
        }
        QVERIFY(!picture.isNull());
        const int y = picture.height() / 2;
        QVERIFY(near(picture.pixel(picture.width() / 8, y), qRgb(255, 0, 0)));
        QVERIFY(near(picture.pixel(picture.width() * 7 / 8, y), qRgb(0, 0, 255)));
    }

    // A picture bomb ends in a clear failure (or a result) without the
    // engine ever holding a gigabyte.
    void screenBombStaysBounded_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("50 frames") << 50;
        QTest::newRow("500 frames") << 500;
    }
    void screenBombStaysBounded()
    {
        QFETCH(int, frames);
        const QString folder = m_root.filePath(QStringLiteral("bomb ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath("bomb.gif");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(screenBomb(frames));
        file.close();
        QVERIFY(file.size() < 12 * 1024);

        try {
            convert(input, directConversion("gif", "webp", "image"), std::nullopt, m_tools, {}, {}, {});
        } catch (const ConversionFailure &failure) {
            QVERIFY2(failure.kind() == ConversionFailure::Case::outOfMemory
                         || failure.kind() == ConversionFailure::Case::commandFailed,
                     failure.what());
            QVERIFY2(!QString::fromUtf8(failure.what()).contains('\n'), failure.what());
        }
        QVERIFY2(largestChildResidentBytes() < (qint64(1) << 30), qPrintable(QString::number(largestChildResidentBytes())));
    }

    // A picture that cannot be read fails with ImageMagick's own words about
    // it, naming the user's file, and not as running out of memory.
    void unreadablePicturesSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("cause");
        const QByteArray jpeg = noisyJpeg();
        QByteArray zeroed = jpeg;
        zeroed.replace(0, 200, QByteArray(200, '\0'));
        // The causes as ImageMagick words them, before the lines that follow
        // from them and without its program's name; the user's file by its
        // name, whatever path it was given as.
        for (const QString target : {"webp", "png"}) {
            QTest::newRow(qPrintable("cut JPEG to " + target))
                << "cut.jpg" << jpeg.left(400) << target
                << "(Premature end of JPEG file|Bogus Huffman table definition) “cut\\.jpg”";
            QTest::newRow(qPrintable("zeroed header to " + target))
                << "zeroed.jpg" << zeroed << target << "Not a JPEG file: starts with 0x00 0x00 “zeroed\\.jpg”";
            // Its decoder's warnings (which Debian's build leaves out of its
            // report) come before the error that stopped it.
            QTest::newRow(qPrintable("PNG of bad text chunks and cut data to " + target))
                << "chunks.png" << pngOfBadTextAndCutData() << target << "Not enough image data “chunks\\.png”";
            QTest::newRow(qPrintable("sound named .jpg to " + target))
                << "sound [2].jpg" << squareToneWav(8000, 8000) << target
                << "Not a JPEG file: starts with 0x52 0x49 “sound \\[2\\]\\.jpg”";
            // Refused by our width limit before a byte of it is decoded.
            QTest::newRow(qPrintable("too wide GIF to " + target))
                << "wide.gif" << wideGif() << target << "width or height exceeds limit “wide\\.gif”";
        }
    }
    void unreadablePicturesSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, target);
        QFETCH(QString, cause);
        const QString folder = m_root.filePath(QStringLiteral("unreadable ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath(name);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            convert(input, directConversion(QFileInfo(name).suffix(), target, "image"), std::nullopt, m_tools, {}, {},
                    {});
            QFAIL("converted");
        } catch (const ConversionFailure &failure) {
            const QString message = QString::fromUtf8(failure.what());
            QVERIFY2(failure.kind() == ConversionFailure::Case::commandFailed, failure.what());
            QVERIFY2(message.contains(QRegularExpression("^ImageMagick failed: " + cause)),
                     failure.what());
            QVERIFY2(!message.contains("Velmora-") && !message.contains("source.jpg"), failure.what());
        }
    }

    // A picture made from a source that looks damaged converts, and the log
    // says the result may be incomplete, in the line the file's row shows;
    // the whole photo converts without it.
    void damagedSourcesSaySo_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("target");
        for (const QString target : {"webp", "png"}) {
            QTest::newRow(qPrintable("cut after its headers to " + target)) << "cut" << target;
            QTest::newRow(qPrintable("whole to " + target)) << "whole" << target;
        }
        // Bytes between two segments, as some cameras and editors leave:
        // the decoder mentions them, but the picture is whole.
        QTest::newRow("whole photo with padding to png") << "padded" << "png";
    }
    void damagedSourcesSaySo()
    {
        QFETCH(QString, shape);
        QFETCH(QString, target);
        QByteArray jpeg = noisyJpeg();
        // Its headers and a few hundred bytes of the picture's data.
        const qsizetype scan = jpeg.indexOf("\xFF\xDA");
        QVERIFY(scan > 0);
        const bool cut = shape == "cut";
        if (cut)
            jpeg.truncate(scan + 300);
        else if (shape == "padded")
            jpeg.insert(scan, "\x00\x00", 2);
        const QString folder = m_root.filePath(QStringLiteral("damaged ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath("photo.jpg");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        file.close();
        QStringList log;
        try {
            convert(input, directConversion("jpg", target, "image"), std::nullopt, m_tools, {},
                    [&log](const QString &line) { log.append(line); }, {});
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        const QStringList warnings = log.filter(QRegularExpression("^Warning: "));
        if (cut)
            QCOMPARE(warnings, QStringList{"Warning: The source looks damaged: the result may be incomplete "
                                           "(Premature end of JPEG file)."});
        else
            QCOMPARE(warnings, QStringList());
    }

    // Honest animated GIFs whose frames, laid out, take more than a
    // gigabyte: a screen recording and a large picture of a few frames.
    void largeAnimationsConvert_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("frames");
        QTest::newRow("1080p, 60 frames") << "1920x1080" << 60;
        QTest::newRow("6000x4000, 3 frames") << "6000x4000" << 3;
    }
    void largeAnimationsConvert()
    {
        QFETCH(QString, size);
        QFETCH(int, frames);
        const QString folder = m_root.filePath(QStringLiteral("animation ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath("recording.gif");
        int code = 0;
        const QString made = programOutput("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                      "testsrc2=size=" + size + ":rate=30", "-frames:v",
                                                      QString::number(frames), input},
                                           &code);
        QVERIFY2(code == 0 && QFileInfo(input).size() > 0, qPrintable(made));

        QString output;
        try {
            output = convert(input, directConversion("gif", "webp", "image"), std::nullopt, m_tools, {}, {}, {});
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        const QStringList sides = size.split('x');
        QCOMPARE(ImageCodecs::readImage(output).size(), QSize(sides[0].toInt(), sides[1].toInt()));
        // 30 frames a second, in GIF's hundredths.
        const auto [shown, milliseconds] = webpAnimation(output);
        QVERIFY2(frames == 1 || shown > 1, qPrintable(QString::number(shown)));
        QVERIFY2(qAbs(milliseconds - frames * 1000 / 30) <= 10 * frames, qPrintable(QString::number(milliseconds)));
    }

    // Content that ImageMagick would run as a drawing script or a reader of
    // other files, behind a picture's extension: nothing of the canary picture
    // comes out, no command runs.
    void hostileContentBehindPictureNames_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("content");
        const QString svgImage = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"30\">"
                                 "<image xlink:href=\"CANARY\" width=\"40\" height=\"30\"/></svg>\n";
        const QString svgPipe = QString(svgImage).replace("CANARY", "|touch MARKER");
        const QString mvgImage = "push graphic-context\nviewbox 0 0 40 30\nimage over 0,0 40,30 \"CANARY\"\n"
                                 "pop graphic-context\n";
        const QString mvgPipe = QString(mvgImage).replace("CANARY", "|touch MARKER");
        const QString msl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image>\n<read filename=\"CANARY\"/>\n"
                            "<write filename=\"MARKER\"/>\n</image>\n";
        const QString svgPlain = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                 "<rect width=\"40\" height=\"30\" fill=\"green\"/></svg>\n";
        for (const QString &extension : {QStringLiteral("png"), QStringLiteral("ppm"), QStringLiteral("jpg")}) {
            QTest::newRow(qPrintable(extension + " svg delegate")) << extension << svgPlain;
            QTest::newRow(qPrintable(extension + " svg picture")) << extension << svgImage;
            QTest::newRow(qPrintable(extension + " svg pipe")) << extension << svgPipe;
            QTest::newRow(qPrintable(extension + " mvg picture")) << extension << mvgImage;
            QTest::newRow(qPrintable(extension + " mvg pipe")) << extension << mvgPipe;
            QTest::newRow(qPrintable(extension + " msl")) << extension << msl;
        }
    }
    void hostileContentBehindPictureNames()
    {
        QFETCH(QString, extension);
        QFETCH(QString, content);
        const QString folder = m_root.filePath(QStringLiteral("hostile ") + QTest::currentDataTag());
        const QString elsewhere = m_root.filePath(QStringLiteral("canary ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
        const QString canary = QDir(elsewhere).filePath("canary.png");
        QImage green(40, 30, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(canary));
        const QString marker = QDir(elsewhere).filePath("marker");
        const QString input = QDir(folder).filePath("picture." + extension);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString(content).replace("CANARY", canary).replace("MARKER", marker).toUtf8());
        file.close();

        const QString output = QDir(folder).filePath("picture-converted.png");
        const auto recorder = std::make_shared<StepRecorder>();
        try {
            runMagick(extension, "png", input, output, recordingContext(recorder));
        } catch (const ConversionFailure &) {
        }
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(!QFileInfo::exists(delegateMark()));
        if (QFileInfo::exists(output)) {
            const QImage picture = ImageCodecs::readImage(output);
            QVERIFY(picture.isNull() || !near(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 255, 0)));
        }
    }

    // The coders this ImageMagick's policy refuses are, for every extension
    // of the planner's tables, neither read nor written by magick; and every
    // extension the tables leave to magick is in its coder list.
    void tablesFollowThePolicyAndCoderList()
    {
        QStringList refused;
        const QString policy = programOutput(m_magick, {"-list", "policy"});
        static const QRegularExpression coderRule(
            QStringLiteral("Policy: Coder\\s+rights: None\\s+pattern: (\\S+)"));
        for (auto it = coderRule.globalMatch(policy); it.hasNext();)
            refused << it.next().captured(1);
        QVERIFY2(!refused.isEmpty(), qPrintable(policy));

        QHash<QString, QString> modes;  // format name -> "rw-" and the like
        QHash<QString, QString> modules;
        static const QRegularExpression formatLine(QStringLiteral("^\\s*([A-Z0-9]+)\\*?\\s+([A-Z0-9]+)\\s+([r-][w-][+-])\\s"),
                                                   QRegularExpression::MultilineOption);
        for (auto it = formatLine.globalMatch(programOutput(m_magick, {"-list", "format"})); it.hasNext();) {
            const auto match = it.next();
            modes.insert(match.captured(1), match.captured(3));
            modules.insert(match.captured(1), match.captured(2));
        }
        const auto isRefused = [&](const QString &name) {
            for (const QString &pattern : std::as_const(refused))
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption)
                        .match(name)
                        .hasMatch())
                    return true;
            return false;
        };

        QSet<QString> extensions = FormatSets::image();
        extensions.insert("pdf");
        for (const QString &ext : std::as_const(extensions)) {
            QString format = ext.toUpper();
            if (!modes.contains(format) && ext == QLatin1String("tif"))
                format = QStringLiteral("TIFF");
            const bool policyRefuses = isRefused(format) || isRefused(modules.value(format));
            if (policyRefuses) {
                QVERIFY2(FormatSets::magickUnreadable().contains(ext), qPrintable(ext));
                QVERIFY2(FormatSets::magickUnwritable().contains(ext), qPrintable(ext));
                continue;
            }
            // No ImageMagick reads Apple icons; the catalog takes them to PNG
            // with sips first, and the planner prefers sips for icon sources.
            if (!FormatSets::magickUnreadable().contains(ext) && ext != QLatin1String("icns"))
                QVERIFY2(modes.value(format).startsWith('r'), qPrintable(ext + " " + modes.value(format)));
            if (!FormatSets::magickUnwritable().contains(ext))
                QVERIFY2(modes.value(format).mid(1, 1) == "w", qPrintable(ext + " " + modes.value(format)));
        }
        // The PDF family is what the policy refuses here.
        QVERIFY(isRefused("PDF") && isRefused("EPS"));
    }
};

QTEST_MAIN(TestImageMagick)
#include "tst_imagemagick.moc"
