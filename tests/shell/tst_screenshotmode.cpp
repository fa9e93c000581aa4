// The screenshot mode end to end: the real program with the real engines
// renders its six pictures from samples made here, light and dark.
#include "native/NativeFixtures.h"
#include "shell/ScreenshotCapture.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A short test-pattern video made by ffmpeg.
bool makeVideo(const QString &path)
{
    // The sample is only usable if ffmpeg can be started from the search path; if it cannot start,
    // waitForFinished below returns false and the test fails at the QVERIFY around this call.
    QProcess ffmpeg;
    // The lavfi test source at 160 by 120, 10 frames a second for one second, gives ten frames;
    // "-y" lets an existing file be overwritten and "-v error" keeps ffmpeg's own output to
    // errors.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                                            "-t", "1", "-pix_fmt", "yuv420p", path});
    // Success needs all three: the process ends within 60 seconds, it did not crash, and its exit
    // code is 0.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

// Starts the built program in screenshot mode over a folder of samples, then checks each picture
// it reports against the file it wrote and against the batch results left beside the samples.
class TestScreenshotMode : public QObject {
    Q_OBJECT

private slots:
    void writesTheSixPictures_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("light");
        // The light row asks for it with "--appearance light"; the dark row passes no option, so
        // it expects the program's default sheets to be dark.
        QTest::newRow("light") << QStringList{"--appearance", "light"} << true;
        QTest::newRow("dark") << QStringList{} << false;
    }

    void writesTheSixPictures()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, light);

        // The run is given this folder itself: the pictures are written at its top level, and the
        // checks below expect the files in its "input" subfolder to be converted in place.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString input = folder.filePath(QStringLiteral("input"));
        QVERIFY(QDir().mkpath(input));
        // The first sample by name is no .mp4: the GIF batch must keep its
        // selection all the same.
        QVERIFY(makeVideo(input + QStringLiteral("/a.MOV")));
        QVERIFY(makeVideo(input + QStringLiteral("/b.mp4")));
        // A hidden copy of a real video; the end of the test expects it to be left unconverted.
        QVERIFY(QFile::copy(input + QStringLiteral("/b.mp4"), input + QStringLiteral("/.hidden.mp4")));
        // Not a video, so no GIF may come of it.
        writeFile(input + QStringLiteral("/notes.txt"), "not a video");
        // A DNG sample, expected to come out as shot-converted.jpg.
        writeFile(input + QStringLiteral("/shot.dng"), NativeFixtures::linearDng(320, 240));

        // Config and cache go to a throwaway home so the run neither reads nor changes the user's
        // settings; the config file is inspected at the end.
        QTemporaryDir home;
        QProcess velmora;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velmora.setProcessEnvironment(environment);
        velmora.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"),
                      options + QStringList{QStringLiteral("--render-screenshots"), folder.path()});
        QVERIFY(velmora.waitForStarted());
        // The real engines convert the samples during the run, hence the long limit of 400
        // seconds.
        QVERIFY2(velmora.waitForFinished(400000), "the screenshot run did not end");
        // Standard error is read before the exit checks so it can be shown if the exit code is not
        // 0.
        const QString error = QString::fromLocal8Bit(velmora.readAllStandardError());
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QVERIFY2(velmora.exitCode() == 0, qPrintable(error));

        const QStringList lines = QString::fromLocal8Bit(velmora.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList names{"batch.png", "raw.png", "engines.png", "welcome.png", "prompt.png", "fresh-mac.png"};
        // One line per picture plus the closing "screenshot: done" line, so 6 + 1 = 7 lines.
        QCOMPARE(lines.size(), names.size() + 1);
        // Captures the file name, the width and the height from each line, as in "screenshot:
        // raw.png 2560x1656".
        static const QRegularExpression line(QStringLiteral("^screenshot: (\\S+) (\\d+)x(\\d+)$"));
        // The order is fixed: line i must name picture i of the list above.
        for (int i = 0; i < names.size(); ++i) {
            const QRegularExpressionMatch match = line.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(match.captured(1), names.at(i));
            const QImage image(folder.filePath(names.at(i)));
            QVERIFY2(!image.isNull(), qPrintable(names.at(i)));
            // The size the program reports must be the size of the PNG it actually wrote.
            QCOMPARE(image.size(), QSize(match.captured(2).toInt(), match.captured(3).toInt()));
        }
        QCOMPARE(lines.last(), QStringLiteral("screenshot: done"));

        // The window at 1280 by 800 points with the drawn title bar, twice
        // the density.
        QCOMPARE(QImage(folder.filePath("batch.png")).size(),
                 QSize(2560, (800 + ScreenshotCapture::titleBarHeight) * 2));
        // The engines sheet has a fixed size of its own, not the window's.
        QCOMPARE(QImage(folder.filePath("engines.png")).size(), QSize(1520, 1360));

        // The sheets' background follows the appearance.
        for (const char *name : {"engines.png", "welcome.png", "prompt.png"}) {
            const QColor corner = QImage(folder.filePath(QLatin1String(name))).pixelColor(4, 4);
            // Lightness runs from 0 to 255: above 200 counts as a light background, below 80 as a
            // dark one.
            QVERIFY2(light ? corner.lightness() > 200 : corner.lightness() < 80, name);
        }
        // The pixel 8 points in from the bottom right corner, at 2552 by 1648, so raw.png must be
        // at least 2560 by 1656.
        const QColor window = QImage(folder.filePath("raw.png")).pixelColor(2560 - 8, 1656 - 8);
        QVERIFY(light ? window.lightness() > 200 : window.lightness() < 80);

        // The batches converted with the real engines, the hidden and the
        // text file left alone.
        for (const char *output : {"a-converted.gif", "b-converted.gif", "shot-converted.jpg"})
            QVERIFY2(QFileInfo::exists(input + u'/' + QLatin1String(output)), output);
        // The hidden copy must not have been picked up by the batch.
        QVERIFY(!QFileInfo::exists(input + QStringLiteral("/.hidden-converted.gif")));
        QVERIFY(!QFileInfo::exists(input + QStringLiteral("/notes-converted.gif")));
        // The run saved nothing of its simulated machine.
        QVERIFY(!readFile(home.filePath(QStringLiteral("config/Velmora/Velmora.conf"))).contains("nonexistent"));
    }
};

// The test itself opens no window; it only starts processes and reads files and images.
QTEST_GUILESS_MAIN(TestScreenshotMode)
#include "tst_screenshotmode.moc"
