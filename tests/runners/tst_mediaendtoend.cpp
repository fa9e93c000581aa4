// ffmpeg runs end to end: tiny clips made with ffmpeg's test sources,
// results checked with ffprobe.
#include "RunnerFixtures.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/EngineRunners.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QScopeGuard>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ConversionEngine;

namespace {

Conversion conversion(const QString &from, const QString &to)
{
    return directConversion(from, to, "video");
}

QString probe(const QString &path, const QString &entries)
{
    return programOutput("ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1:nk=1", path}).trimmed();
}

// Processes whose command line names `path`.
int processesNaming(const QString &path)
{
    return processesWhoseCommandLine([name = QFile::encodeName(path)](const QByteArray &line) { return line.contains(name); });
}

} // namespace

class TestMediaEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_clip;     // 1 s video with sound
    QString m_silent;   // 1 s video without sound
    QString m_wav;      // 1 s tone
    QString m_emptyWav; // a WAV file without a single sample

    void make(const QString &path, const QStringList &lavfi)
    {
        int code = 0;
        const QString log = programOutput("ffmpeg", QStringList{"-v", "error", "-y"} + lavfi + QStringList{path}, &code);
        QVERIFY2(code == 0, qPrintable(log));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        m_clip = m_root.filePath("clip.mp4");
        m_silent = m_root.filePath("silent.mp4");
        m_wav = m_root.filePath("tone.wav");
        m_emptyWav = m_root.filePath("empty.wav");
        make(m_clip, {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=1", "-pix_fmt", "yuv420p", "-shortest"});
        make(m_silent, {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1", "-pix_fmt", "yuv420p"});
        make(m_wav, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
        make(m_emptyWav, {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0"});
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    void converts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mp4 gif") << "clip.mp4" << "gif" << "stream=codec_name" << "gif";
        QTest::newRow("mp4 mkv") << "clip.mp4" << "mkv" << "stream=codec_name" << "h264\naac";
        QTest::newRow("mp4 mp3") << "clip.mp4" << "mp3" << "stream=codec_name" << "mp3";
        QTest::newRow("mp4 png") << "clip.mp4" << "png" << "stream=codec_name,width" << "png\n96";
        QTest::newRow("wav flac") << "tone.wav" << "flac" << "stream=codec_name" << "flac";
        QTest::newRow("wav m4a") << "tone.wav" << "m4a" << "stream=codec_name" << "aac";
    }
    void converts()
    {
        QFETCH(QString, source);
        QFETCH(QString, to);
        QFETCH(QString, entries);
        QFETCH(QString, expected);
        const QString input = m_root.filePath(source);
        const QByteArray before = fileDigest(input);
        const QString output = m_root.filePath("out-" + QString(QTest::currentDataTag()).replace(' ', '-') + "." + to);
        auto recorder = std::make_shared<StepRecorder>();
        runFFmpeg(QFileInfo(input).suffix(), to, input, output, recordingContext(recorder));
        QCOMPARE(probe(output, entries), expected);
        QCOMPARE(fileDigest(input), before);
        QCOMPARE(recorder->lines.size(), 1);
        QVERIFY(recorder->lines.first().startsWith("ffmpeg -hide_banner -nostdin -y -i " + input));
        // Progress was posted to this thread before the run returned. A run
        // this short may report none: ffmpeg's progress and the duration it
        // is measured against come on different streams, read apart. What it
        // reports stays within [0, 1] and never goes back.
        QCoreApplication::sendPostedEvents();
        for (qsizetype i = 0; i < recorder->progress.size(); ++i) {
            const double value = recorder->progress.at(i);
            QVERIFY2(value >= 0.0 && value <= 1.0, qPrintable(QString::number(value)));
            if (i > 0)
                QVERIFY(value >= recorder->progress.at(i - 1));
        }
    }

    // Through the driver: a clip without sound to MP3, and a WAV without
    // samples (ffmpeg exits 0 there), fail with noAudio and leave nothing.
    void noAudio_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("video without sound") << m_silent;
        QTest::newRow("empty wav") << m_emptyWav;
    }
    void noAudio()
    {
        QFETCH(QString, source);
        const QByteArray before = fileDigest(source);
        const QString folder = m_root.filePath("noaudio");
        QDir().mkpath(folder);
        try {
            convert(source, conversion(QFileInfo(source).suffix(), "mp3"), folder, QSet<QString>{"ffmpeg"}, {}, {}, {});
            QFAIL("converted");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure, ConversionFailure::noAudio(source));
        }
        QCOMPARE(temporaryItems(folder), QStringList());
        QCOMPARE(fileDigest(source), before);
    }

    // Two hours of silence pack into about 1 MB of FLAC and decode to 1.27 GB
    // of WAV, far past 512 times the file's size: the length the file declares
    // makes the room, and the whole recording arrives.
    void longNearSilentRecordingConvertsWhole()
    {
        // The result, the room the bound leaves free and the source: where
        // the disk holds less, the free space rightly stops the result.
        constexpr qint64 wavBytes = qint64(7200) * 44100 * 4 + 44;
        const qint64 needed = wavBytes + qint64(ArchiveSafety::freeSpaceMargin) + (qint64(16) << 20);
        const qint64 available = QStorageInfo(m_root.path()).bytesAvailable();
        if (available < needed)
            QSKIP(qPrintable(QStringLiteral("needs %1 MB free for a 1.27 GB result, the disk has %2 MB")
                                 .arg(needed >> 20)
                                 .arg(available >> 20)));
        const QString source = m_root.filePath("long-silence.flac");
        make(source, {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "7200", "-c:a", "flac"});
        QVERIFY2(QFileInfo(source).size() * 512 < 1270080000, qPrintable(QString::number(QFileInfo(source).size())));
        const QString folder = m_root.filePath("long");
        QDir().mkpath(folder);
        QString output;
        try {
            output = convert(source, directConversion("flac", "wav", "audio"), folder, QSet<QString>{"ffmpeg"}, {},
                             {}, {});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        }
        QCOMPARE(probe(output, "format=duration"), QString("7200.000000"));
        // 7200 s of 44.1 kHz 16-bit stereo and the WAV header.
        QVERIFY2(QFileInfo(output).size() > qint64(7200) * 44100 * 4,
                 qPrintable(QString::number(QFileInfo(output).size())));
        QVERIFY(QFile::remove(output));
        QVERIFY(QFile::remove(source));
        QCOMPARE(temporaryItems(folder), QStringList());
    }

    // A name that is not valid UTF-8 reaches the conversion with replacement
    // characters where its stray bytes were, and no engine can open it by
    // that name: the file is refused before any step, saying which name to
    // change, and nothing is written.
    void undecodableNamesAreRefusedPlainly_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("file") << QByteArray("plain") << QByteArray("bad\xff\xfe.wav")
                              << QString("“bad\uFFFD\uFFFD.wav” was not converted: its name is not valid UTF-8 text. "
                                         "Rename the file and try again.");
        QTest::newRow("folder") << QByteArray("odd\xe9") << QByteArray("tone.wav")
                                << QString("“tone.wav” was not converted: the name of its folder “odd\uFFFD” is not "
                                           "valid UTF-8 text. Rename the folder and try again.");
    }
    void undecodableNamesAreRefusedPlainly()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const QByteArray rawFolder = QFile::encodeName(m_root.filePath(QTest::currentDataTag())) + '/' + folder;
        QVERIFY(QDir().mkpath(m_root.filePath(QTest::currentDataTag())));
        QCOMPARE(::mkdir(rawFolder.constData(), 0700), 0);
        const QByteArray rawFile = rawFolder + '/' + file;
        // Names like these are beyond QDir's removal of the temporary folder.
        const auto removeRaw = qScopeGuard([&] {
            ::unlink(rawFile.constData());
            ::rmdir(rawFolder.constData());
        });
        const QByteArray wav = readFile(m_wav);
        const int fd = ::open(rawFile.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, wav.constData(), size_t(wav.size())), ssize_t(wav.size()));
        ::close(fd);
        // What a folder listing, a drop or the command line hands over.
        const QString input = QFile::decodeName(rawFile);
        const QString out = m_root.filePath(QString(QTest::currentDataTag()) + "-out");
        QDir().mkpath(out);
        try {
            convert(input, directConversion("wav", "mp3", "audio"), out, QSet<QString>{"ffmpeg"}, {}, {}, {});
            QFAIL("converted");
        } catch (const PlatformError &error) {
            QCOMPARE(error.message(), message);
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        }
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A source whose name takes nearly all of the 255 bytes a name may have
    // converts: its result's name is shortened to fit, "-converted" and the
    // extension kept.
    void longNameConverts()
    {
        const QString stem = QString(250, 'x');
        const QString folder = m_root.filePath("longname");
        QDir().mkpath(folder);
        const QString source = folder + "/" + stem + ".wav";
        QVERIFY(QFile::copy(m_wav, source));
        QString output;
        try {
            output = convert(source, directConversion("wav", "mp3", "audio"), std::nullopt, QSet<QString>{"ffmpeg"},
                             {}, {}, {});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        } catch (const PlatformError &error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(output, folder + "/" + QString(241, 'x') + "-converted.mp3");
        QCOMPARE(probe(output, "stream=codec_name"), QString("mp3"));
        QCOMPARE(temporaryItems(folder), (QStringList{QFileInfo(output).fileName(), stem + ".wav"}));
    }

    // A "video" that is really a playlist naming a network address does not
    // make ffmpeg connect anywhere.
    void playlistOpensNoNetwork()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString playlist = m_root.filePath("trap.mp4");
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                                  "http://127.0.0.1:%1/a.ts\n#EXT-X-ENDLIST\n").arg(server.serverPort()).toUtf8());
        file.close();
        QVERIFY_THROWS_EXCEPTION(ConversionFailure,
                                 runFFmpeg("mp4", "mp3", playlist, m_root.filePath("trap.mp3"), StepContext{}));
        QTest::qWait(100);
        QVERIFY(!server.hasPendingConnections());
        QFile::remove(m_root.filePath("trap.mp3"));
    }

    // Cancelling mid-run stops ffmpeg's process group; the driver leaves no
    // partial output and no temporary item.
    void cancellation()
    {
        const QString long_ = m_root.filePath("long.mp4");
        make(long_, {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=20", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p"});
        const QString folder = m_root.filePath("cancel");
        QDir().mkpath(folder);
        // ffmpeg writes under a hidden name in the output folder until the
        // result is complete.
        const QString output = folder + QLatin1Char('/');
        std::stop_source stop;
        std::optional<ConversionFailure> failure;
        std::thread worker([&] {
            try {
                convert(long_, conversion("mp4", "webm"), folder, QSet<QString>{"ffmpeg"}, {}, {}, {}, stop.get_token());
            } catch (const ConversionFailure &error) {
                failure = error;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(output) > 0, 60000);
        QTest::qWait(300);
        stop.request_stop();
        worker.join();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ConversionFailure::Case::cancelled);
        QCOMPARE(processesNaming(output), 0);
        QCOMPARE(temporaryItems(folder), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMediaEndToEnd)
#include "tst_mediaendtoend.moc"
