// Files named like a recording that are really playlists naming another
// recording of the user's: ffmpeg and our own media readers read the file
// they were given and nothing it names, and fail at once with one line, a
// live playlist (no end mark) included. Files named like a recording that
// are scripts making sound out of a few bytes are refused the same way.
#include "RunnerFixtures.h"
#include "support/FailureCapture.h"

#include "core/ConversionFailure.h"
#include "core/catalog/CatalogStore.h"
#include "converters/engines/EngineRunners.h"
#include "platform/media/MediaAccess.h"

#include <QTest>

using namespace ConversionEngine;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// An HLS playlist whose one segment is `target`, by file URL or by path.
QByteArray playlist(const QString &target, bool fileUrl, bool ended)
{
    QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n";
    text += (fileUrl ? QUrl::fromLocalFile(target).toEncoded() : QFile::encodeName(target)) + "\n";
    if (ended)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

// `input` through afconvert, avconvert or ffmpeg; the failure, if any.
std::optional<ConversionFailure> runMediaStep(const QString &runner, const QString &from, const QString &to,
                                              const QString &input, const QString &output)
{
    return failureOf([&] {
        if (runner == "afconvert")
            runAfconvert(to, input, output, StepContext{});
        else if (runner == "avconvert")
            runAvconvert(to, input, output, StepContext{});
        else
            runFFmpeg(from, to, input, output, StepContext{});
    });
}

} // namespace

class TestHostilePlaylists : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_otherVideo;
    QString m_otherSound;
    QString m_honestSound;
    QString m_losslessSound;

    // The recording of each kind of content the tests name.
    QString recordingOf(const QString &content) const
    {
        if (content == "mp3")
            return m_honestSound;
        if (content == "flac")
            return m_losslessSound;
        if (content == "wav")
            return m_otherSound;
        return m_otherVideo;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        // The user's other recordings, in a folder of their own.
        const QString other = m_root.filePath("other");
        QDir().mkpath(other);
        m_otherVideo = other + "/holiday.mp4";
        m_otherSound = other + "/voice.wav";
        int status = -1;
        programOutput("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "color=c=red:s=64x48:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", m_otherVideo},
                      &status);
        QCOMPARE(status, 0);
        programOutput("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=2", m_otherSound},
                      &status);
        QCOMPARE(status, 0);
        m_honestSound = other + "/song.mp3";
        programOutput("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=330:duration=2", "-c:a", "libmp3lame", m_honestSound},
                      &status);
        QCOMPARE(status, 0);
        m_losslessSound = other + "/song.flac";
        programOutput("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=550:duration=2", m_losslessSound},
                      &status);
        QCOMPARE(status, 0);
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each name the catalog reads as a recording, by file URL and by path,
    // with and without the end mark: the conversion fails with one line,
    // writes nothing, and never gives the other recording's frame or sound.
    void playlistsAreNotFollowed_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("video"); // names the other video, else the other sound
        QTest::addColumn<bool>("fileUrl");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("runner");

        for (const bool ended : {true, false}) {
            const QString mark = ended ? "ended" : "live";
            QTest::newRow(qPrintable("mp4 to png, file URL, " + mark)) << "mp4" << "png" << true << true << ended << "ffmpeg";
            QTest::newRow(qPrintable("wav to mp3, file URL, " + mark)) << "wav" << "mp3" << false << true << ended << "ffmpeg";
        }
        QTest::newRow("avi to png, path") << "avi" << "png" << true << false << true << "ffmpeg";
        QTest::newRow("mov to jpg, path") << "mov" << "jpg" << true << false << true << "ffmpeg";
        QTest::newRow("mkv to mp4, file URL") << "mkv" << "mp4" << true << true << true << "ffmpeg";
        QTest::newRow("m4a to mp3, file URL") << "m4a" << "mp3" << false << true << true << "ffmpeg";
        QTest::newRow("caf to wav, path") << "caf" << "wav" << false << false << true << "ffmpeg";
        // Our own readers open media with the same libraries.
        QTest::newRow("wav to m4a, afconvert") << "wav" << "m4a" << false << true << true << "afconvert";
        QTest::newRow("mov to m4a, avconvert") << "mov" << "m4a" << true << true << false << "avconvert";
    }
    void playlistsAreNotFollowed()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, video);
        QFETCH(bool, fileUrl);
        QFETCH(bool, ended);
        QFETCH(QString, runner);

        const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString input = folder + "/clip." + from;
        writeFile(input, playlist(video ? m_otherVideo : m_otherSound, fileUrl, ended));
        const QString output = folder + "/out/clip." + to;
        QDir().mkpath(folder + "/out");

        const std::optional<ConversionFailure> failure = runMediaStep(runner, from, to, input, output);
        QVERIFY2(failure, qPrintable(QDir(folder + "/out").entryList(QDir::Files).join(' ')));
        const QString message = failure->errorDescription();
        QVERIFY2(!message.contains('\n'), qPrintable(message));
        QVERIFY2(message.size() < 400, qPrintable(message));
        if (runner == "ffmpeg")
            QVERIFY2(message.contains("playlist"), qPrintable(message));
        QCOMPARE(QDir(folder + "/out").entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A 60-byte binaural-beat script makes ten minutes of sound (a day's,
    // with another number) when read as what it is: named like a recording,
    // it is read only as that kind of recording and fails with one line,
    // writing nothing, whoever reads it. A script under a name of no known
    // family is refused too. Honest files, one misnamed within its family
    // (an MP4 named .mov), still convert.
    void filesAreReadAsTheKindTheirNameSays_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("content"); // "script", "mp3", "flac", "wav" or "mp4"
        QTest::addColumn<QString>("runner");

        QTest::newRow("script as mp3 to wav") << "mp3" << "wav" << "script" << "ffmpeg";
        QTest::newRow("script as m4a to flac") << "m4a" << "flac" << "script" << "ffmpeg";
        QTest::newRow("script as mp4 to mp3") << "mp4" << "mp3" << "script" << "ffmpeg";
        QTest::newRow("script as sbg to wav") << "sbg" << "wav" << "script" << "ffmpeg";
        QTest::newRow("script as mp3, afconvert") << "mp3" << "m4a" << "script" << "afconvert";
        QTest::newRow("script as mov, avconvert") << "mov" << "m4a" << "script" << "avconvert";
        QTest::newRow("mp3 to wav") << "mp3" << "wav" << "mp3" << "ffmpeg";
        QTest::newRow("mp4 named mov to mp4") << "mov" << "mp4" << "mp4" << "ffmpeg";
        QTest::newRow("mp3 named wav to flac") << "wav" << "flac" << "mp3" << "ffmpeg";
        QTest::newRow("mp4 named mkv to mp4") << "mkv" << "mp4" << "mp4" << "ffmpeg";
        QTest::newRow("mp3 named m4a, afconvert") << "m4a" << "wav" << "mp3" << "afconvert";
        QTest::newRow("mp3, afconvert") << "mp3" << "m4a" << "mp3" << "afconvert";
        QTest::newRow("mp4 named mov, avconvert") << "mov" << "mp4" << "mp4" << "avconvert";
        // Names listed both as sound and as movies read both families.
        QTest::newRow("mp3 named ogg to wav") << "ogg" << "wav" << "mp3" << "ffmpeg";
        QTest::newRow("flac named ogg to wav") << "ogg" << "wav" << "flac" << "ffmpeg";
        QTest::newRow("wav named mp4 to wav") << "mp4" << "wav" << "wav" << "ffmpeg";
        QTest::newRow("mp3 named mp4 to wav") << "mp4" << "wav" << "mp3" << "ffmpeg";
        QTest::newRow("flac named mov, afconvert") << "mov" << "wav" << "flac" << "afconvert";
    }
    void filesAreReadAsTheKindTheirNameSays()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, content);
        QFETCH(QString, runner);

        const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString input = folder + "/clip." + from;
        QDir().mkpath(folder + "/out");
        if (content == "script")
            writeFile(input, "-SE\nalpha: 300+10/50\nbeta: 200+4/50\nNOW alpha\n+00:10:00 beta\n");
        else
            QVERIFY(QFile::copy(recordingOf(content), input));
        const QString output = folder + "/out/clip." + to;

        const std::optional<ConversionFailure> failure = runMediaStep(runner, from, to, input, output);
        const QStringList written = QDir(folder + "/out").entryList(QDir::Files | QDir::Hidden);
        if (content != "script") {
            QVERIFY2(!failure, qPrintable(failure ? failure->errorDescription() : QString()));
            QCOMPARE(written, QStringList{"clip." + to});
            QVERIFY(QFileInfo(output).size() > 0);
            return;
        }
        QVERIFY2(failure, qPrintable(written.join(' ') + " " + QString::number(QFileInfo(output).size())));
        const QString message = failure->errorDescription();
        QVERIFY2(!message.contains('\n'), qPrintable(message));
        QVERIFY2(message.size() < 400, qPrintable(message));
        QCOMPARE(written, QStringList());
    }

    // Under every name the catalog lists as sound, each kind of sound opens,
    // and under every name it lists as movies, a movie, whoever reads it:
    // our own reader here, ffmpeg with the same demuxer lists above. Names
    // also listed as pictures are read as pictures, and a Sound Designer II
    // file has no header to tell it by.
    void everyNameOfAKindOpensThatKind_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("content");
        QFile bundled(QStringLiteral(VELMORA_SOURCE_DIR "/resources/conversions.json"));
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        const ConversionCatalog catalog = CatalogStore::decoded(bundled.readAll());
        QVERIFY(!catalog.formats.isEmpty());
        for (const SupportedFormat &format : catalog.formats) {
            if (format.categories.contains("image") || format.ext == "sd2")
                continue;
            if (format.categories.contains("audio"))
                for (const char *content : {"mp3", "flac", "wav"})
                    QTest::newRow(qPrintable(content + QString(" named ") + format.ext)) << format.ext << content;
            if (format.categories.contains("video"))
                QTest::newRow(qPrintable("mp4 named " + format.ext)) << format.ext << "mp4";
        }
    }
    void everyNameOfAKindOpensThatKind()
    {
        QFETCH(QString, extension);
        QFETCH(QString, content);
        const QString input = m_root.filePath("named/" + content + "." + extension);
        QDir().mkpath(QFileInfo(input).absolutePath());
        QVERIFY(QFile::copy(recordingOf(content), input));
        QString error;
        const std::optional<double> seconds = MediaAccess::duration(input, &error);
        QVERIFY2(seconds, qPrintable(error));
        QVERIFY2(*seconds > 1.5 && *seconds < 2.5, qPrintable(QString::number(*seconds)));
    }
};

QTEST_GUILESS_MAIN(TestHostilePlaylists)
#include "tst_hostileplaylists.moc"
