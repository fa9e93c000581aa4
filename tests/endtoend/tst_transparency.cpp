// Pictures with transparent areas converted to GIF keep them transparent
// (GIF's transparent palette entry), whichever tool the planner picks for the
// hop: ImageMagick, the sips stand-in, or the in-process writer; so do
// HEIC and AVIF results.
#include "EndToEnd.h"

#include "core/ConversionEngine.h"
#include "converters/native/NativeConverters.h"
#include "platform/images/ImageCodecs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ConversionEngine;

namespace {

// Left half opaque red, right half fully transparent.
QImage halfTransparent()
{
    // 40×30 pixels: columns 0–19 become opaque red and columns 20–39 stay transparent.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

} // namespace

// Each row converts the same half-transparent picture and checks the result with check().
class TestTransparency : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    static QString check(const QImage &gif)
    {
        if (gif.isNull())
            return QStringLiteral("the result does not decode");
        // For 40×30 this samples (30,15) in the clear half and (10,15) in the red half, both ten
        // pixels from the seam at column 20.
        const QRgb clear = gif.pixel(gif.width() * 3 / 4, gif.height() / 2);
        const QRgb solid = gif.pixel(gif.width() / 4, gif.height() / 2);
        if (qAlpha(clear) != 0)
            return QStringLiteral("the transparent half is #%1").arg(clear, 8, 16, QLatin1Char('0'));
        // Red must be fully opaque, with small shifts from pure red allowed: red at least 220,
        // green and blue at most 40.
        if (qAlpha(solid) != 255 || qRed(solid) < 220 || qGreen(solid) > 40 || qBlue(solid) > 40)
            return QStringLiteral("the red half is #%1").arg(solid, 8, 16, QLatin1Char('0'));
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void keepsTransparency_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("withMagick");
        QTest::addColumn<QString>("tool");  // the tool the planner picks
        // Eight sources to GIF, then PNG to HEIC and PNG to AVIF: ten hops in all.
        QList<QPair<QString, QString>> hops;
        for (const char *from : {"png", "webp", "tiff", "psd", "tga", "heic", "avif", "gif"})
            hops.append({QString::fromLatin1(from), QStringLiteral("gif")});
        hops.append({QStringLiteral("png"), QStringLiteral("heic")});
        hops.append({QStringLiteral("png"), QStringLiteral("avif")});
        for (const auto &[from, to] : std::as_const(hops)) {
            // Each hop is planned twice, with and without ImageMagick, and becomes a row only when
            // a plan exists.
            for (const bool withMagick : {true, false}) {
                QSet<QString> tools = EndToEnd::workingTools();
                if (!withMagick)
                    tools.remove(QStringLiteral("magick"));
                const auto plan = ConversionEngine::plan(from, to, tools);
                if (!plan)
                    continue;
                // The row's tool is the first requirement's toolID, or empty when the plan has
                // none.
                const QString tool = plan->requirements().isEmpty() ? QString() : plan->requirements().first().toolID;
                QTest::addRow("%s to %s by %s, %s", qPrintable(from), qPrintable(to), qPrintable(tool),
                              withMagick ? "magick working" : "no magick")
                    << from << to << withMagick << tool;
            }
        }
    }
    void keepsTransparency()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, withMagick);
        QFETCH(QString, tool);
        QVERIFY2(EndToEnd::workingTools().contains(tool), qPrintable(tool));
        // Each row gets its own folder, named after the data tag with spaces turned to hyphens.
        const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath(QStringLiteral("sticker.") + from);
        QString error;
        if (from == QLatin1String("psd")) {
            // Our Photoshop writer flattens; ImageMagick writes the
            // transparency a Photoshop document brings along.
            const QString png = QDir(folder).filePath(QStringLiteral("fixture.png"));
            QVERIFY(halfTransparent().save(png));
            // magick reads the PNG and writes the PSD source, taking the output format from the
            // suffix of `input`.
            const auto made = EndToEnd::runProgram(ConversionEngine::resolvedToolPath(QStringLiteral("magick"), {}).value_or(QString()),
                                                   {png, input});
            QVERIFY2(made.exitCode == 0, made.output.constData());
            // The PNG is removed so the folder holds only the source.
            QVERIFY(QFile::remove(png));
        } else {
            QVERIFY2(ImageCodecs::writeImage(halfTransparent(), input, from, 0.9, &error), qPrintable(error));
        }
        // The source itself holds the transparent half.
        QCOMPARE(qAlpha(ImageCodecs::readImage(input).pixel(30, 15)), 0);

        Conversion c;
        c.id = from + QStringLiteral("-to-") + to;
        c.source = from;
        c.target = to;
        c.route = {from, to};
        QSet<QString> tools = EndToEnd::workingTools();
        if (!withMagick)
            tools.remove(QStringLiteral("magick"));
        QStringList log;
        QString output;
        try {
            output = convert(input, c, folder, tools, {}, [&log](const QString &line) { log.append(line); }, {});
        } catch (const std::exception &failure) {
            // An exception from convert ends the row as a failure, with its message shown.
            QFAIL(failure.what());
        }
        // The log must hold the planned tool followed by a space, which shows that tool really
        // ran.
        QVERIFY2(log.join('\n').contains(tool + QLatin1Char(' ')), qPrintable(log.join('\n')));
        // GIF is read back by Qt's own decoder, the others by libheif.
        const QImage result = to == QLatin1String("gif") ? QImage(output) : ImageCodecs::readImage(output);
        const QString problem = check(result);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The writer inside the process, as the stand-ins use it.
    void inProcessWriter()
    {
        const QString output = m_root.filePath(QStringLiteral("writer.gif"));
        // The writer is called directly, with no planning and no external tool.
        ConversionEngine::writeImage(halfTransparent(), output, QStringLiteral("gif"), 0.9);
        const QString problem = check(QImage(output));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(TestTransparency)
#include "tst_transparency.moc"
