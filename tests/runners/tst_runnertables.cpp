// Pure parts of the engine runners: ffmpeg option tables, the progress
// parser, LibreOffice filter tables and the LibreOffice queue's order.
#include "converters/engines/EngineRunners.h"
#include "converters/engines/FFmpegProgress.h"
#include "converters/engines/LibreOfficeQueue.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace ConversionEngine;

namespace {
// Audio filter that most expected ffmpeg lists share; video targets carry it last, while
// audio-only targets place it before their audio codec.
const QString layout = QStringLiteral("aformat=channel_layouts=mono|stereo|2.1|3.0|quad|5.0|5.1|6.1|7.1");
// Rounds both sides down to even numbers, e.g. 641x481 gives trunc(320.5)*2 = 640 and
// trunc(240.5)*2 = 480; rows whose expected list holds "-vf", even expect this exact filter.
const QString even = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
// Video part shared by the mp4 and mkv targets; those rows append their audio options to it with
// +.
const QStringList h264 = {"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p", "-vf", even};
// One still frame for image targets; the jpg and tiff rows each append one option to it.
const QStringList still = {"-vf", "thumbnail", "-frames:v", "1", "-update", "1"};
} // namespace

class TestRunnerTables : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the source and target extensions and the exact list ffmpegOutputArguments
    // must return; QCOMPARE on QStringList checks order as well as content.
    void ffmpegOutputArguments_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mp4 to mkv") << "mp4" << "mkv" << (h264 + QStringList{"-c:a", "aac", "-b:a", "160k", "-af", layout});
        QTest::newRow("mov to mp4 faststart")
            << "mov" << "mp4" << (h264 + QStringList{"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-af", layout});
        // An audio source written to an audio target expects "-vn" and "-map_metadata 0" ahead of
        // the filter, with the codec options after it.
        QTest::newRow("wav to mp3") << "wav" << "mp3"
                                    << QStringList{"-vn", "-map_metadata", "0", "-af", layout, "-c:a", "libmp3lame", "-q:a", "2"};
        QTest::newRow("video to m4a") << "mp4" << "m4a"
                                      << QStringList{"-vn", "-map_metadata", "0", "-af", layout, "-c:a", "aac", "-b:a", "192k"};
        // An audio source put into a video container expects no "-map_metadata", unlike the wav
        // and video sources in the rows above.
        QTest::newRow("mp3 into mp4") << "mp3" << "mp4" << QStringList{"-vn", "-af", layout, "-c:a", "aac", "-b:a", "192k"};
        QTest::newRow("mp3 into mkv") << "mp3" << "mkv" << QStringList{"-vn", "-af", layout, "-c:a", "libopus", "-b:a", "192k"};
        // For avi with an audio source, only "-vn" and the filter are expected, with no codec
        // options.
        QTest::newRow("mp3 into avi") << "mp3" << "avi" << QStringList{"-vn", "-af", layout};
        QTest::newRow("video to rm") << "mp4" << "rm"
                                     << QStringList{"-c:v", "rv20", "-b:v", "1500k", "-vf", even, "-c:a", "ac3", "-b:a", "160k", "-af", layout};
        QTest::newRow("audio into rm") << "mp3" << "rm" << QStringList{"-vn", "-af", layout, "-c:a", "ac3", "-b:a", "160k"};
        QTest::newRow("wav to ra") << "wav" << "ra"
                                   << QStringList{"-vn", "-map_metadata", "0", "-af", layout, "-c:a", "ac3", "-b:a", "160k"};
        QTest::newRow("to png") << "mp4" << "png" << still;
        QTest::newRow("to jpg") << "mov" << "jpg" << (still + QStringList{"-q:v", "2"});
        QTest::newRow("to tiff") << "mov" << "tiff" << (still + QStringList{"-pix_fmt", "rgb24"});
        QTest::newRow("to gif")
            << "mp4" << "gif"
            << QStringList{"-vf",
                           "fps=12,scale='min(640,iw)':-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=sierra2_4a",
                           "-loop", "0"};
        // Unlike the h264 rows, webm expects no even-size filter, and its audio options close the
        // list.
        QTest::newRow("webm has no scale")
            << "mp4" << "webm"
            << QStringList{"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
                           "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "128k", "-af", layout};
        QTest::newRow("flv") << "mp4" << "flv"
                             << QStringList{"-c:v", "flv1", "-q:v", "3", "-vf", even, "-c:a", "libmp3lame", "-q:a", "3", "-ar", "44100", "-af", layout};
        QTest::newRow("vob") << "mp4" << "vob"
                             << QStringList{"-c:v", "mpeg2video", "-q:v", "3", "-vf", even, "-r", "25", "-c:a", "ac3", "-b:a", "192k", "-af", layout};
        // An audio target with no entry of its own expects only the generic audio prefix; the next
        // row shows a video target expecting the filter alone.
        QTest::newRow("audio target without row") << "wav" << "paf" << QStringList{"-vn", "-map_metadata", "0", "-af", layout};
        QTest::newRow("video target without row") << "mp4" << "3gp" << QStringList{"-af", layout};
    }
    void ffmpegOutputArguments()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QCOMPARE(ConversionEngine::ffmpegOutputArguments(from, to), expected);
    }

    // Covers the two separate audio tables: wv through opus appear in the codec table only, webm
    // in the container table only.
    void audioTables_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QStringList>("container");
        QTest::newRow("wv") << "wv" << QStringList{"-c:a", "wavpack", "-frame_size", "4096"} << QStringList{};
        QTest::newRow("aif") << "aif" << QStringList{"-c:a", "pcm_s16be"} << QStringList{};
        QTest::newRow("caf") << "caf" << QStringList{"-c:a", "pcm_s16le"} << QStringList{};
        QTest::newRow("opus") << "opus" << QStringList{"-c:a", "libopus", "-b:a", "160k"} << QStringList{};
        QTest::newRow("webm") << "webm" << QStringList{} << QStringList{"-c:a", "libopus", "-b:a", "160k"};
        // An upper-case extension finds nothing in either table, so lookups do not fold case.
        QTest::newRow("MP3 is case-sensitive") << "MP3" << QStringList{} << QStringList{};
    }
    void audioTables()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, codec);
        QFETCH(QStringList, container);
        QCOMPARE(audioCodecArguments(target), codec);
        QCOMPARE(containerAudioArguments(target), container);
    }

    void progressParsing_data()
    {
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<QStringList>("outputLines");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<double>>("reported");
        // Gives a duration of 100 seconds, so the expected fractions below are out_time in seconds
        // divided by 100.
        const QString hundred = QStringLiteral("  Duration: 00:01:40.00, start: 0.000000, bitrate: 1 kb/s");
        // 00:01:23.45 is read as 60 + 23.45 = 83.45 even though a comma follows it.
        QTest::newRow("duration with comma") << QStringList{"  Duration: 00:01:23.45, start: 0"} << QStringList{} << 83.45
                                             << QList<double>{};
        // A duration of N/A leaves the duration at 0, and a later progress line then reports
        // nothing.
        QTest::newRow("N/A sets nothing") << QStringList{"  Duration: N/A, bitrate: 1411 kb/s"} << QStringList{"out_time_us=5"}
                                          << 0.0 << QList<double>{};
        // The second Duration line is ignored once one has been read.
        QTest::newRow("first duration wins") << QStringList{hundred, "  Duration: 00:00:10.00, start"} << QStringList{} << 100.0
                                             << QList<double>{};
        // With 100 s, 25000000 µs gives 0.25, -7 gives 0.0 and 900000000 µs (900 s) gives 1.0; the
        // N/A, out_time_ms and frame lines report nothing.
        QTest::newRow("fractions") << QStringList{hundred}
                                   << QStringList{"out_time_us=25000000", "out_time_us=-7", "out_time_us=900000000",
                                                  "out_time_us=N/A", "out_time_ms=25000000", "frame=3"}
                                   << 100.0 << QList<double>{0.25, 0.0, 1.0};
        // Without a duration, progress lines cannot form a fraction, so nothing is reported.
        QTest::newRow("nothing before the duration") << QStringList{} << QStringList{"out_time_us=25000000"} << 0.0
                                                     << QList<double>{};
    }
    void progressParsing()
    {
        QFETCH(QStringList, errorLines);
        QFETCH(QStringList, outputLines);
        QFETCH(double, duration);
        QFETCH(QList<double>, reported);
        QList<double> values;
        // The callback appends each reported fraction in order, so values can be compared with the
        // expected list.
        FFmpegProgress progress([&values](double value) { values.append(value); });
        // Info lines go in first, so the duration is known before any progress line arrives.
        for (const QString &line : errorLines)
            progress.infoLine(line);
        for (const QString &line : outputLines)
            progress.progressLine(line);
        QCOMPARE(progress.duration(), duration);
        QCOMPARE(values, reported);
    }

    void libreOfficeFilters_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("exportFilter");
        // A null import filter means the row expects libreOfficeImportFilter to return nothing;
        // export filters for pdf depend on the source's family.
        QTest::newRow("docx pdf") << "docx" << "pdf" << QString() << "pdf:writer_pdf_Export";
        QTest::newRow("xlsx pdf") << "xlsx" << "pdf" << QString() << "pdf:calc_pdf_Export";
        QTest::newRow("pptx pdf") << "pptx" << "pdf" << QString() << "pdf:impress_pdf_Export";
        // Importing a pdf picks the writer or impress import filter according to the target
        // format.
        QTest::newRow("pdf docx") << "pdf" << "docx" << "writer_pdf_import" << "docx";
        QTest::newRow("pdf pptx") << "pdf" << "pptx" << "impress_pdf_import" << "pptx";
        QTest::newRow("csv xlsx") << "csv" << "xlsx" << "CSV:44,34,76,1" << "xlsx";
        QTest::newRow("tsv ods") << "tsv" << "ods" << "CSV:9,34,76,1" << "ods";
        QTest::newRow("xlsx csv") << "xlsx" << "csv" << QString() << "csv:Text - txt - csv (StarCalc):44,34,76,1";
        QTest::newRow("xlsx tsv") << "xlsx" << "tsv" << QString() << "tsv:Text - txt - csv (StarCalc):9,34,76,1";
        QTest::newRow("html docx") << "html" << "docx" << "HTML (StarWriter)" << "docx";
        QTest::newRow("html pdf") << "html" << "pdf" << QString() << "pdf:writer_pdf_Export";
        QTest::newRow("txt docx") << "txt" << "docx" << "Text (encoded):UTF8" << "docx";
        QTest::newRow("docx txt") << "docx" << "txt" << QString() << "txt:Text (encoded):UTF8";
    }
    void libreOfficeFilters()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, import);
        QFETCH(QString, exportFilter);
        // value_or turns "no import filter" into a null QString, which the rows that give
        // QString() expect.
        QCOMPARE(libreOfficeImportFilter(from, to).value_or(QString()), import);
        QCOMPARE(libreOfficeExportFilter(from, to), exportFilter);
    }

    // Runs that ask for the slot one after another get it in that order, and
    // never two at once, also when one of them fails.
    void queueIsFirstInFirstOut()
    {
        // State shared by the threads: order is guarded by mutex, and the atomics are read by
        // spinning loops and the final checks.
        LibreOfficeQueue queue;
        std::mutex mutex;
        std::vector<int> order;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::atomic<int> arrived{0};

        std::atomic<bool> releaseFirst{false};
        // The first run takes the slot and holds it until releaseFirst is set, so every waiter
        // queues behind it.
        std::thread first([&] {
            queue.run([&] {
                arrived = 1;
                while (!releaseFirst)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::lock_guard<std::mutex> guard(mutex);
                order.push_back(0);
            });
        });
        // Waiters start only once the first run is inside, so it is certain to be first in line.
        while (arrived != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        std::vector<std::thread> waiters;
        // Four waiters, started one at a time, each recording its own number when its run gets the
        // slot.
        for (int i = 1; i <= 4; ++i) {
            waiters.emplace_back([&, i] {
                try {
                    queue.run([&, i] {
                        // inside counts run bodies in progress; any count above 1 means two runs
                        // held the slot at once.
                        if (++inside > 1)
                            overlapped = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        {
                            const std::lock_guard<std::mutex> guard(mutex);
                            order.push_back(i);
                        }
                        // Lowered before the throw below, so the failing run does not leave the
                        // count raised for run 3.
                        --inside;
                        // Run 2 fails; the catch around it absorbs the error if run passes it on,
                        // and runs 3 and 4 must still follow in order.
                        if (i == 2)
                            throw std::runtime_error("failed run");
                    });
                } catch (const std::runtime_error &) {
                }
            });
            // Each waiter takes its place in the line before the next one starts.
            while (queue.requests() != uint64_t(i) + 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Released only after all four waiters have registered, so the expected order is fixed at
        // 0 to 4.
        releaseFirst = true;
        first.join();
        for (std::thread &waiter : waiters)
            waiter.join();
        // A failed run still frees the slot for the next one in line, and no two runs overlapped.
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
        QVERIFY(!overlapped);
    }
};

// Runs the tests under a non-GUI application object; the queue test uses plain threads and needs
// no event loop.
QTEST_GUILESS_MAIN(TestRunnerTables)
#include "tst_runnertables.moc"
