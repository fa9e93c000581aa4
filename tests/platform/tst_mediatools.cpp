/*
 * Builds one-second fixtures once in initTestCase, inside the shared m_dir: a stereo tone as WAV
 * and MP3, and 160x120 movies in H.264/AAC and in ProRes/PCM. The conversion tests run the
 * afconvert and avconvert helpers on these files and check the results with ffprobe. The failure
 * test works in its own temporary folder and requires exit code 1, one stderr line and no
 * leftovers. ffmpeg and ffprobe are started by bare name, so they must be on PATH.
 */
#include "ToolRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// afconvert and avconvert run on sound and movie files made with ffmpeg;
// ffprobe reads the results.
class TestMediaTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void afconvertWritesEveryPair_data();
    void afconvertWritesEveryPair();
    void avconvertRewritesMovies_data();
    void avconvertRewritesMovies();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

namespace {

QString probe(const QString &file)
{
    // Prints each stream's codec name and type, then the container's format name, with no keys or
    // section prefixes.
    const ToolRun run = runProgram("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,codec_type:format=format_name",
                                               "-of", "compact=p=0:nk=1", file});
    // Pipes and line breaks collapse to single spaces, so an AAC stream in an ADTS file reads "aac
    // audio aac". A failed probe gives an empty string, which matches no expected value.
    return run.exitCode == 0 ? QString::fromUtf8(run.out).replace('|', ' ').simplified() : QString();
}

} // namespace

void TestMediaTools::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Each call passes -y so a rerun overwrites earlier fixtures, and returns only ffmpeg's exit
    // code.
    auto make = [](const QStringList &args) { return runProgram("ffmpeg", QStringList{"-v", "error", "-y"} + args).exitCode; };
    QCOMPARE(make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2", path("tone.wav")}), 0);
    QCOMPARE(make({"-i", path("tone.wav"), "-b:a", "128k", path("tone.mp3")}), 0);
    QCOMPARE(make({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path("clip.mov")}),
             0);
    // ProRes and PCM: an MP4 cannot hold them, so they must be re-encoded.
    QCOMPARE(make({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=duration=1", "-c:v", "prores_ks", "-c:a", "pcm_s16le", path("prores.mov")}),
             0);
}

void TestMediaTools::afconvertWritesEveryPair_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected"); // codec and container as ffprobe names them
    // Each pair gives the file type, data format, extension and expected codec and container. Sd2f
    // has no expected text because it is checked as raw samples. Two sources times eight pairs
    // make sixteen rows.
    const QList<QStringList> pairs{{"adts", "aac", "aac", "aac aac"},
                                   {"AIFF", "BEI16", "aiff", "pcm_s16be aiff"},
                                   {"NeXT", "BEI16", "au", "pcm_s16be au"},
                                   {"caff", "LEI16", "caf", "pcm_s16le caf"},
                                   {"flac", "flac", "flac", "flac flac"},
                                   {"m4af", "aac", "m4a", "aac mov,mp4,m4a,3gp,3g2,mj2"},
                                   {"Sd2f", "BEI16", "sd2", ""},
                                   {"WAVE", "LEI16", "wav", "pcm_s16le wav"}};
    for (const QString &source : {QStringLiteral("tone.wav"), QStringLiteral("tone.mp3")})
        for (const QStringList &p : pairs)
            QTest::addRow("%s to %s/%s", qPrintable(source), qPrintable(p[0]), qPrintable(p[1]))
                << source << p[0] << p[1] << p[2] << p[3];
}

void TestMediaTools::afconvertWritesEveryPair()
{
    QFETCH(QString, source);
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // Prefixing the source suffix gives names such as wav-out.aac and mp3-out.aac. This keeps the
    // two sources' rows from overwriting each other in the shared folder.
    const QString output = path(QFileInfo(source).suffix() + "-out." + extension);
    QStringList args{"-f", type, "-d", format};
    if (format == "aac")
        args << "-b" << "192000";
    args << path(source) << output;
    const ToolRun run = runProgram(helperTool("afconvert"), args);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    if (type == "Sd2f") {
        // Sound Designer II data without its resource fork: raw big-endian
        // 16-bit samples, read back as such.
        const ToolRun info = runProgram("ffprobe", {"-v", "error", "-f", "s16be", "-ar", "44100", "-ac", "2", "-show_entries",
                                                    "format=duration", "-of", "default=nw=1:nk=1", output});
        QCOMPARE(info.exitCode, 0);
        // Raw stereo 16-bit samples at 44100 Hz take 176400 bytes a second, so the duration
        // ffprobe derives from the size must be within 0.06 s of one second.
        QVERIFY(std::abs(info.out.trimmed().toDouble() - 1.0) < 0.06);
        return;
    }
    const QString found = probe(output);
    // expected is split at its first space so that "audio" lands between codec and container, in
    // probe's order.
    QCOMPARE(found, QStringLiteral("%1 audio %2").arg(expected.section(' ', 0, 0), expected.section(' ', 1)));
    if (format == "aac") {
        const ToolRun rate = runProgram("ffprobe", {"-v", "error", "-show_entries", "stream=bit_rate", "-of",
                                                    "default=nw=1:nk=1", output});
        // The bit rate is compared only for the m4a container, within 40000 of the requested
        // 192000.
        if (type == "m4af")
            QVERIFY2(std::abs(rate.out.trimmed().toInt() - 192000) < 40000, rate.out.constData());
    }
}

void TestMediaTools::avconvertRewritesMovies_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mov to mp4 keeps streams") << "clip.mov" << "mp4" << "h264 video aac audio mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("mov to m4a") << "clip.mov" << "m4a" << "aac audio mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("mov to m4v") << "clip.mov" << "m4v" << "h264 video aac audio mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("prores mov to mp4 re-encodes") << "prores.mov" << "mp4" << "h264 video aac audio mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("prores mov to mov keeps streams") << "prores.mov" << "mov" << "prores video pcm_s16le audio mov,mp4,m4a,3gp,3g2,mj2";
}

void TestMediaTools::avconvertRewritesMovies()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    const QString output = path(QFileInfo(source).baseName() + "-out." + target);
    // Only the m4a target uses the audio-only preset; --replace is passed on every row.
    const ToolRun run = runProgram(helperTool("avconvert"),
                                   {"--source", path(source), "--output", output, "--preset",
                                    target == "m4a" ? "PresetAppleM4A" : "PresetHighestQuality", "--replace"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(probe(output), expected);
    const ToolRun length = runProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                  "default=nw=1:nk=1", output});
    // Every output must still last about one second, within 0.1 s, whether its streams were copied
    // or re-encoded.
    QVERIFY2(std::abs(length.out.trimmed().toDouble() - 1.0) < 0.1, length.out.constData());
}

void TestMediaTools::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments"); // IN and OUT stand for the paths
    QTest::addColumn<QByteArray>("input");
    // Corrupt rows put a short header in front of 3000 identical filler bytes. Rows with empty
    // input get a copy of the real tone, so only their arguments are wrong.
    const QByteArray noise = QByteArray(3000, '\x5a');
    QTest::newRow("afconvert corrupt wav") << "afconvert" << QStringList{"-f", "WAVE", "-d", "LEI16", "IN", "OUT.wav"}
                                           << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) + noise;
    QTest::newRow("afconvert unknown pair") << "afconvert" << QStringList{"-f", "WAVE", "-d", "aac", "IN", "OUT.wav"}
                                            << QByteArray();
    QTest::newRow("afconvert usage") << "afconvert" << QStringList{"-f", "WAVE", "IN"} << QByteArray();
    QTest::newRow("avconvert corrupt mov") << "avconvert"
                                           << QStringList{"--source", "IN", "--output", "OUT.mp4", "--preset",
                                                          "PresetHighestQuality", "--replace"}
                                           << QByteArray("\0\0\0\x14" "ftypqt  ", 12) + noise;
    QTest::newRow("avconvert unknown preset") << "avconvert"
                                              << QStringList{"--source", "IN", "--output", "OUT.mp4", "--preset",
                                                             "PresetLowQuality"}
                                              << QByteArray();
}

void TestMediaTools::failuresLeaveNothing()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString in = dir.filePath("input.mov");
    // Every row writes its input as input.mov whatever its format, in a folder of its own, so one
    // row's leftovers cannot touch another.
    if (input.isEmpty()) {
        QVERIFY(QFile::copy(path("tone.wav"), in));
    } else {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(input);
    }
    for (QString &argument : arguments)
        argument.replace("IN", in).replace("OUT", dir.filePath("out"));
    const ToolRun run = runProgram(helperTool(tool), arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    // Only the input may remain, so any partial or temporary file from the tool fails the row.
    QCOMPARE(strayFiles(dir.path(), {"input.mov"}), QStringList());
}

QTEST_GUILESS_MAIN(TestMediaTools)
#include "tst_mediatools.moc"
