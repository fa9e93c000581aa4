// The routes that run our stand-ins for the macOS tools (afconvert,
// avconvert, sips, iconutil, textutil), end to end through the driver with
// the tools found on this machine; outputs read back by independent tools.
#include "EndToEnd.h"
#include "SweepFixtures.h"

#include "core/ConversionEngine.h"
#include "platform/images/ImageCodecs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ConversionEngine;

// Qt Test runs initTestCase before the other slots, so m_fixtures exists before any conversion
// reads it; all outputs land under m_root and go with it when the test ends.
class TestStandInRoutes : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set in initTestCase under the "fixtures" folder of m_root; convertFixture dereferences it,
    // so it must not be used before that slot has run.
    std::unique_ptr<SweepFixtures> m_fixtures;
    // Raised before each conversion, giving every run a folder of its own (out1, out2, …), so
    // outputs of different rows never overwrite one another.
    int m_run = 0;

    // Converts the fixture of `from` to `to` with the working tools (less
    // `without`) and returns the output path.
    QString convertFixture(const QString &from, const QString &to, QStringList *log = nullptr,
                           const QSet<QString> &without = {})
    {
        // A single hop: the route is just {from, to}, and the id reads like "wav-to-aiff".
        Conversion c;
        c.id = from + QStringLiteral("-to-") + to;
        c.source = from;
        c.target = to;
        c.route = {from, to};
        const QString input = m_fixtures->fixture(from);
        // No fixture for `from` gives an empty path back without running anything.
        if (input.isEmpty())
            return {};
        // The prefix increment means the first folder is out1, never out0.
        const QString folder = m_root.filePath(QStringLiteral("out%1").arg(++m_run));
        QDir().mkpath(folder);
        QStringList lines;
        // The tool set is a QSet difference, the working tools with `without` taken out; every log
        // line is gathered and progress values are dropped.
        const QString output = convert(input, c, folder, EndToEnd::workingTools() - without, {},
                                       [&lines](const QString &line) { lines.append(line); }, [](double) {});
        // The log is handed back only when the caller asks for it.
        if (log)
            *log = lines;
        return output;
    }

    static QString probe(const QString &path, const QString &entries)
    {
        // The default writer with nw=1:nk=1 prints bare values, one per line, with no section
        // wrappers or keys; for a movie with one video and one audio stream, "stream=codec_type"
        // gives "video\naudio", which is how the expected column is written. trimmed() drops the
        // last newline.
        return QString::fromUtf8(EndToEnd::runProgram(QStringLiteral("ffprobe"),
                                                      {"-v", "error", "-show_entries", entries, "-of",
                                                       "default=nw=1:nk=1", path})
                                     .output)
            .trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_fixtures = std::make_unique<SweepFixtures>(m_root.filePath(QStringLiteral("fixtures")));
        // The whole test stops here if any of the six tools is missing, instead of failing row by
        // row later.
        for (const char *tool : {"afconvert", "avconvert", "sips", "iconutil", "textutil", "ffmpeg"})
            QVERIFY2(EndToEnd::workingTools().contains(QLatin1String(tool)), tool);
    }

    // Audio and movie hops the planner gives to afconvert and avconvert: with
    // ffmpeg working only Sound Designer II goes there, so the others run as
    // on a machine without ffmpeg.
    void media_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("runner");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("expected");
        // The runner kinds are stored as int so the column can hold them and be compared with
        // QCOMPARE.
        const int af = int(StepRunner::Kind::afconvert), av = int(StepRunner::Kind::avconvert);
        QTest::newRow("wav aiff") << "wav" << "aiff" << af << "format=format_name" << "aiff";
        QTest::newRow("wav caf") << "wav" << "caf" << af << "format=format_name" << "caf";
        QTest::newRow("wav au") << "wav" << "au" << af << "format=format_name" << "au";
        QTest::newRow("wav m4a") << "wav" << "m4a" << af << "stream=codec_name" << "aac";
        QTest::newRow("wav aac") << "wav" << "aac" << af << "stream=codec_name" << "aac";
        QTest::newRow("wav flac") << "wav" << "flac" << af << "stream=codec_name" << "flac";
        // An empty entries string skips the ffprobe check, leaving only outputProblem to judge the
        // SD2 output.
        QTest::newRow("wav sd2") << "wav" << "sd2" << af << "" << "";
        QTest::newRow("sd2 wav") << "sd2" << "wav" << af << "stream=sample_rate,channels" << "44100\n2";
        QTest::newRow("mov mp4") << "mov" << "mp4" << av << "stream=codec_type" << "video\naudio";
        QTest::newRow("mov m4v") << "mov" << "m4v" << av << "stream=codec_type" << "video\naudio";
        QTest::newRow("mp4 mov") << "mp4" << "mov" << av << "stream=codec_type" << "video\naudio";
        QTest::newRow("mov m4a") << "mov" << "m4a" << af << "stream=codec_type" << "audio";
    }
    void media()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, runner);
        QFETCH(QString, entries);
        QFETCH(QString, expected);
        // For SD2 rows ffmpeg stays in the set; every other row takes it out, so the planner has
        // to pick afconvert or avconvert.
        const QSet<QString> without = from == QLatin1String("sd2") || to == QLatin1String("sd2")
            ? QSet<QString>() : QSet<QString>{QStringLiteral("ffmpeg")};
        // The plan is made with the same tool set that convertFixture gets, so the runner checked
        // here is the one the conversion uses.
        const auto plan = ConversionEngine::plan(from, to, EndToEnd::workingTools() - without);
        QVERIFY(plan);
        QCOMPARE(int(plan->runner().kind), runner);
        const QString output = convertFixture(from, to, nullptr, without);
        QCOMPARE(EndToEnd::outputProblem(output, to), QString());
        if (!entries.isEmpty())
            QCOMPARE(probe(output, entries), expected);
    }

    // Image hops the planner gives to sips (sips reads the source where
    // ImageMagick cannot, or writes what ImageMagick does not).
    void images_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Rows come from the planner, so only pairs it gives to sips (and with differing formats)
        // become rows; the set depends on the tools found on this machine.
        for (const char *from : {"dng", "icns", "ico", "heic", "png", "jpg"})
            for (const char *to : {"png", "jpeg", "tiff", "heic", "avif", "bmp", "gif", "ico", "psd", "tga", "pdf", "webp"}) {
                const auto plan = ConversionEngine::plan(from, to, EndToEnd::workingTools());
                if (plan && plan->runner().kind == StepRunner::Kind::sips && QLatin1String(from) != QLatin1String(to))
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(from, to))) << from << to;
            }
    }
    void images()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QStringList log;
        const QString output = convertFixture(from, to, &log);
        // The joined log must show sips being invoked, proving the planned tool really ran.
        QVERIFY2(log.join(' ').contains(QStringLiteral("sips ")), qPrintable(log.join('\n')));
        QCOMPARE(EndToEnd::outputProblem(output, to), QString());
        // Icon files hold square pictures of their own sizes.
        if (to != QLatin1String("pdf") && to != QLatin1String("ico") && from != QLatin1String("icns")
            && from != QLatin1String("ico")) {
            // Pixel size is compared only when neither side is an icon or a PDF.
            const QImage back = ImageCodecs::readImage(output);
            const QImage source = ImageCodecs::readImage(m_fixtures->fixture(from));
            QVERIFY(!back.isNull());
            QCOMPARE(back.size(), source.size());
        }
    }

    // Any picture to an Apple icon goes through iconutil.
    void icons_data()
    {
        QTest::addColumn<QString>("from");
        for (const char *from : {"png", "jpg", "dng", "heic", "tga"})
            QTest::newRow(from) << from;
    }
    void icons()
    {
        QFETCH(QString, from);
        QStringList log;
        const QString output = convertFixture(from, QStringLiteral("icns"), &log);
        // Here the log is joined with newlines and must hold the iconutil command that builds the
        // icns.
        QVERIFY2(log.join('\n').contains(QStringLiteral("iconutil -c icns")), qPrintable(log.join('\n')));
        QCOMPARE(EndToEnd::outputProblem(output, QStringLiteral("icns")), QString());
        const QList<QImage> sizes = ImageCodecs::readAllImages(output);
        // The output must decode to at least two images, one per stored icon size.
        QVERIFY(sizes.size() >= 2);
    }

    // The text system's formats that neither LibreOffice nor pandoc reads.
    void text_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("expected");  // text the output holds
        for (const char *from : {"webarchive", "rtfd", "wordml"})
            for (const char *to : {"txt", "html", "rtf", "docx", "odt", "doc"}) {
                const auto plan = ConversionEngine::plan(from, to, EndToEnd::workingTools());
                // Only pairs that the planner gives to textutil become rows.
                if (plan && plan->runner().kind == StepRunner::Kind::textutil)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(from, to)))
                        << from << to
                        << QByteArray(QLatin1String(to) == QLatin1String("txt") || QLatin1String(to) == QLatin1String("html")
                                          ? "fixture" : "");
            }
    }
    void text()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, expected);
        QStringList log;
        const QString output = convertFixture(from, to, &log);
        // The log must hold the textutil command naming this target, e.g. "textutil -convert rtf".
        QVERIFY2(log.join(' ').contains(QStringLiteral("textutil -convert ") + to), qPrintable(log.join('\n')));
        QCOMPARE(EndToEnd::outputProblem(output, to), QString());
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are lowercased first, so the word is matched whatever its case in the output.
        QVERIFY2(file.readAll().toLower().contains(expected), qPrintable(output));
    }
};

QTEST_MAIN(TestStandInRoutes)
#include "tst_standinroutes.moc"
