// The conversion driver: naming, hops, temporaries, progress, logging,
// cancellation and delivery of callbacks on the main thread.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/HopProgress.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <sys/stat.h>
#include <limits>

namespace {

Conversion makeConversion(const QStringList &route)
{
    Conversion c;
    c.id = route.first() + "-to-" + route.last();
    c.source = route.first();
    c.target = route.last();
    c.route = route;
    c.kind = route.size() > 2 ? ConversionKind::multiStage : ConversionKind::direct;
    c.category = "image";
    c.steps = route.size() - 1;
    return c;
}

// Names of our temporary items currently in the temporary folder.
QStringList temporaryItems()
{
    return QDir::temp().entryList({"Velmora-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

struct Recorder {
    QStringList lines;
    QList<double> values;
    LogCallback log() { return [this](const QString &line) { lines << line; }; }
    ProgressCallback progress() { return [this](double v) { values << v; }; }
};

} // namespace

class TestDriver : public QObject {
    Q_OBJECT

private slots:
    void outputNaming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "clip.mov" << "gif" << QStringList{} << "clip-converted.gif";
        QTest::newRow("two taken") << "clip.mov" << "gif" << QStringList{"clip-converted.gif", "clip-converted-2.gif"}
                                   << "clip-converted-3.gif";
        QTest::newRow("folder counts") << "clip.mov" << "gif" << QStringList{"clip-converted.gif/"} << "clip-converted-2.gif";
        QTest::newRow("last extension only") << "archive.tar.gz" << "zip" << QStringList{} << "archive.tar-converted.zip";
        QTest::newRow("target as written") << "photo.png" << "JPG" << QStringList{} << "photo-converted.JPG";
        QTest::newRow("no extension") << "README" << "txt" << QStringList{} << "README-converted.txt";
        QTest::newRow("package folder") << "Notes.rtfd/" << "pdf" << QStringList{} << "Notes-converted.pdf";
        // A name may take 255 bytes: a long stem is shortened, keeping
        // "-converted", the number and the extension whole, and is cut
        // between characters as the user sees them (é here is two bytes, é
        // written as e and a combining accent three).
        const QString a250 = QString(250, 'a');
        QTest::newRow("long stem") << a250 + ".wav" << "mp3" << QStringList{}
                                   << QString(241, 'a') + "-converted.mp3";
        QTest::newRow("long stem, numbered") << a250 + ".wav" << "mp3"
                                             << QStringList{QString(241, 'a') + "-converted.mp3"}
                                             << QString(239, 'a') + "-converted-2.mp3";
        QTest::newRow("long stem fits") << QString(241, 'a') + ".wav" << "mp3" << QStringList{}
                                        << QString(241, 'a') + "-converted.mp3";
        QTest::newRow("two-byte characters") << QString(125, QChar(0xE9)) + ".txt" << "pdf" << QStringList{}
                                             << QString(120, QChar(0xE9)) + "-converted.pdf";
        QTest::newRow("combining accents") << QString("e\u0301").repeated(83) + ".txt" << "pdf" << QStringList{}
                                           << QString("e\u0301").repeated(80) + "-converted.pdf";
    }
    void outputNaming()
    {
        QFETCH(QString, input);
        QFETCH(QString, target);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        for (const QString &name : taken) {
            if (name.endsWith('/'))
                QVERIFY(QDir(tmp.path()).mkdir(name.chopped(1)));
            else
                writeFile(tmp.filePath(name), "x");
        }
        QCOMPARE(ConversionEngine::outputURL(tmp.filePath(input), target, tmp.path()), tmp.filePath(expected));
    }

    void routeWithoutHopsWritesNothing()
    {
        QTemporaryDir tmp;
        writeFile(tmp.filePath("a.png"), "png");
        Recorder r;
        Conversion c = makeConversion({"png"});
        const QString out = ConversionEngine::convert(tmp.filePath("a.png"), c, std::nullopt, QSet<QString>{}, {},
                                                      r.log(), r.progress());
        QCOMPARE(out, tmp.filePath("a-converted.png"));
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(r.lines, (QStringList{"Route: PNG", "Done: " + out}));
        QVERIFY(r.values.isEmpty());
    }

    void sourceExtensionNote_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("note");
        QTest::newRow("alias") << "photo.JPEG" << QString();
        QTest::newRow("same") << "photo.jpg" << QString();
        QTest::newRow("other") << "photo.png" << "Note: the file is .png, this route starts from .jpg.";
        QTest::newRow("none") << "photo" << "Note: the file is ., this route starts from .jpg.";
    }
    void sourceExtensionNote()
    {
        QFETCH(QString, file);
        QFETCH(QString, note);
        QTemporaryDir tmp;
        writeFile(tmp.filePath(file), "bytes");
        Recorder r;
        ConversionEngine::convert(tmp.filePath(file), makeConversion({"jpg"}), std::nullopt, QSet<QString>{},
                                  {}, r.log(), r.progress());
        QCOMPARE(r.lines.first().startsWith("Note:"), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(r.lines.first(), note);
    }

    void multiHopRouteLogsProgressAndCleansTemporaries()
    {
        QTemporaryDir tmp;
        // A format in no table: every same-format hop is a plain copy.
        const QString input = tmp.filePath("pic.bin");
        writeFile(input, "JPEGDATA");
        const QStringList before = temporaryItems();
        Recorder r;
        const QString out = ConversionEngine::convert(input, makeConversion({"bin", "bin", "BIN", "bin"}),
                                                      tmp.filePath("out/nested"), QSet<QString>{}, {}, r.log(),
                                                      r.progress());
        QCOMPARE(out, tmp.filePath("out/nested/pic-converted.bin"));
        QCOMPARE(readFile(out), QByteArray("JPEGDATA"));
        QCOMPARE(readFile(input), QByteArray("JPEGDATA"));
        QCOMPARE(r.lines, (QStringList{"Route: BIN → BIN → BIN → BIN", "Step 1/3: BIN -> BIN",
                                       "Step 2/3: BIN -> BIN", "Step 3/3: BIN -> BIN", "Done: " + out}));
        QCOMPARE(r.values.size(), 3);
        QCOMPARE(r.values[0], 1.0 / 3.0);
        QCOMPARE(r.values[1], 2.0 / 3.0);
        QCOMPARE(r.values[2], 1.0);
        QCOMPARE(temporaryItems(), before);
    }

    void unplannableHopFailsAndLeavesNothing()
    {
        QTemporaryDir tmp;
        const QString input = tmp.filePath("a.bin");
        writeFile(input, "x");
        const QStringList before = temporaryItems();
        Recorder r;
        try {
            ConversionEngine::convert(input, makeConversion({"bin", "bin", "qqq"}), std::nullopt, QSet<QString>{}, {},
                                      r.log(), r.progress());
            QFAIL("expected a failure");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure.kind(), ConversionFailure::Case::unsupportedStep);
            QCOMPARE(failure.errorDescription(), QStringLiteral("Velmora cannot convert BIN to QQQ on this Mac."));
        }
        QVERIFY(!QFileInfo::exists(tmp.filePath("a-converted.qqq")));
        QCOMPARE(temporaryItems(), before);
        QCOMPARE(r.values, QList<double>{0.5});
    }

    void hopProgress_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("expected");
        QTest::newRow("within a hop") << 1 << 4 << 0.5 << 1.5 / 4.0;
        QTest::newRow("above one counts as one") << 0 << 2 << 1.5 << 0.5;
        QTest::newRow("below zero counts as zero") << 2 << 3 << -0.2 << 2.0 / 3.0;
        QTest::newRow("not a number counts as zero") << 0 << 1 << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void hopProgress()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(double, fraction);
        QFETCH(double, expected);
        // A step may queue a value for the main thread without waiting, so the
        // hop's callback can run after the driver's own objects are gone.
        QList<double> values;
        ProgressCallback hop;
        {
            ProgressCallback fileProgress = [&values](double v) { values << v; };
            hop = HopProgress::make(fileProgress, index, count);
        }
        hop(fraction);
        QCOMPARE(values, QList<double>{expected});
    }

    void cancellation_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("stopAtLine");  // empty: cancelled before convert starts
        QTest::newRow("before the first hop") << QStringList{"bin", "bin"} << QString();
        QTest::newRow("during the second of three hops") << QStringList{"bin", "bin", "bin", "bin"}
                                                         << "Step 2/3: BIN -> BIN";
        QTest::newRow("second hop fails while cancelled") << QStringList{"bin", "bin", "qqq"}
                                                          << "Step 2/2: BIN -> QQQ";
    }
    void cancellation()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, stopAtLine);
        QTemporaryDir tmp;
        const QString input = tmp.filePath("a.bin");
        writeFile(input, "x");
        const QStringList before = temporaryItems();
        std::stop_source stop;
        if (stopAtLine.isEmpty())
            stop.request_stop();
        LogCallback log = [&](const QString &line) {
            if (line == stopAtLine)
                stop.request_stop();
        };
        try {
            ConversionEngine::convert(input, makeConversion(route), std::nullopt, QSet<QString>{}, {}, log, {},
                                      stop.get_token());
            QFAIL("expected cancellation");
        } catch (const ConversionFailure &failure) {
            QCOMPARE(failure.kind(), ConversionFailure::Case::cancelled);
        }
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.bin"});
        QCOMPARE(temporaryItems(), before);
        QCOMPARE(readFile(input), QByteArray("x"));
    }

    void failedComicStepLeavesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("repack") << "cbt";
        QTest::newRow("cover") << "png";
    }
    void failedComicStepLeavesNothing()
    {
        QFETCH(QString, target);
        QTemporaryDir tmp;
        const QString input = tmp.filePath("book.cbz");
        writeFile(input, "not an archive");
        const QStringList before = temporaryItems();
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 ConversionEngine::convert(input, makeConversion({"cbz", target}), std::nullopt,
                                                           QSet<QString>{"tar", "zip", "sips", "magick"}, {}, {}, {}));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"book.cbz"});
        QCOMPARE(temporaryItems(), before);
        QCOMPARE(readFile(input), QByteArray("not an archive"));
    }

    // Names that ImageMagick would read as frame-number patterns: the chosen
    // file is read, the output lands under its own name, a look-alike is untouched.
    void imageToolTakesNamesLiterally()
    {
        QTemporaryDir tmp;
        QImage red(4, 4, QImage::Format_RGB32), blue(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        blue.fill(Qt::blue);
        const QString input = tmp.filePath("scan%d.tif");
        QVERIFY(red.save(input, "TIFF"));
        QVERIFY(blue.save(tmp.filePath("scan0.tif"), "TIFF"));
        const QString output = ConversionEngine::convert(input, makeConversion({"tif", "png"}), std::nullopt,
                                                         QSet<QString>{"magick"}, {}, {}, {});
        QCOMPARE(output, tmp.filePath("scan%d-converted.png"));
        QCOMPARE(QImage(output).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"scan%d-converted.png", "scan%d.tif", "scan0.tif"}));
    }

    // An engine that fails prints the names it was given: the hidden staging
    // file, the private folder and the plain link made for ImageMagick. The
    // failure and the log name the user's files instead, and the summary
    // starts with a whole line or word.
    void engineFailureNamesTheUsersFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("target");
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG"));
        // A WAV header and a fifth of a second of silence.
        QByteArray wav("RIFF");
        const auto add32 = [&wav](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xff)); };
        const auto add16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
        add32(36 + 3200);
        wav.append("WAVEfmt ");
        add32(16), add16(1), add16(1), add32(8000), add32(16000), add16(2), add16(16);
        wav.append("data");
        add32(3200);
        wav.append(QByteArray(3200, '\0'));
        QTest::newRow("corrupt jpeg to webp") << "photo [1].jpg" << jpeg.left(20) << "webp";
        QTest::newRow("wav named jpg to png") << "sound [2].jpg" << wav << "png";
    }
    void engineFailureNamesTheUsersFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, target);
        QTemporaryDir tmp;
        const QString input = tmp.filePath(file);
        writeFile(input, content);
        Recorder recorder;
        const std::optional<ConversionFailure> failure = failureOf([&] {
            ConversionEngine::convert(input, makeConversion({"jpg", target}), std::nullopt, QSet<QString>{"magick"},
                                      {}, recorder.log(), {});
        });
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ConversionFailure::Case::commandFailed);
        const QString message = failure->errorDescription();
        // The input by its name, or the output named after it.
        QVERIFY2(message.contains(QFileInfo(file).completeBaseName()), qPrintable(message));
        const QStringList texts = QStringList(recorder.lines) << message;
        for (const QString &text : texts) {
            for (const char *hidden : {"Velmora-", "source.", "result."})
                QVERIFY2(!text.contains(QLatin1String(hidden)), qPrintable(text));
        }
        // ImageMagick's complaint is shown without its program's own name in
        // front of each line, and no line of it is empty.
        static const QRegularExpression programName(QStringLiteral("^(convert|magick)[\\w.-]*: "));
        for (const QString &line : failure->second().split('\n')) {
            QVERIFY2(!line.trimmed().isEmpty(), qPrintable(failure->second()));
            QVERIFY2(!programName.match(line).hasMatch(), qPrintable(line));
        }
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{file});
    }

    // Two conversions may choose the same output name at the same moment (a
    // book.cbz and a book.cbt to PDF, in two windows or two processes). The
    // other one's result lands while this one works: it is kept, and this
    // result takes the next free name.
    void outputNameTakenMeanwhile_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("lastStep");
        QTest::newRow("one hop") << QStringList{"bin", "bin"} << "Step 1/1: BIN -> BIN";
        QTest::newRow("three hops") << QStringList{"bin", "bin", "bin", "bin"} << "Step 3/3: BIN -> BIN";
    }
    void outputNameTakenMeanwhile()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, lastStep);
        QTemporaryDir tmp;
        const QString input = tmp.filePath("book.bin");
        writeFile(input, "OURS");
        const QString chosen = tmp.filePath("book-converted.bin");
        QStringList lines;
        LogCallback log = [&](const QString &line) {
            lines << line;
            if (line == lastStep)
                writeFile(chosen, "THEIRS");
        };
        const QString output = ConversionEngine::convert(input, makeConversion(route), std::nullopt, QSet<QString>{},
                                                         {}, log, {});
        QCOMPARE(output, tmp.filePath("book-converted-2.bin"));
        QCOMPARE(readFile(chosen), QByteArray("THEIRS"));
        QCOMPARE(readFile(output), QByteArray("OURS"));
        QCOMPARE(lines.last(), "Done: " + output);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"book-converted-2.bin", "book-converted.bin", "book.bin"}));
    }

    // A failing conversion removes only what it wrote, never a file that
    // another conversion put at the name it had chosen.
    void failureLeavesTheOtherResult()
    {
        QTemporaryDir tmp;
        const QString input = tmp.filePath("book.bin");
        writeFile(input, "OURS");
        const QString chosen = tmp.filePath("book-converted.qqq");
        LogCallback log = [&](const QString &line) {
            if (line.startsWith("Step 2/2"))
                writeFile(chosen, "THEIRS");
        };
        QVERIFY_THROWS_EXCEPTION(ConversionFailure,
                                 ConversionEngine::convert(input, makeConversion({"bin", "bin", "qqq"}), std::nullopt,
                                                           QSet<QString>{}, {}, log, {}));
        QCOMPARE(readFile(chosen), QByteArray("THEIRS"));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"book-converted.qqq", "book.bin"}));
    }

    // Intermediate files (an e-mail's page, a document's PDF) are private:
    // while a route runs, each of our items in the shared temporary folder is
    // a folder only its owner can enter, beside the empty lock file that
    // marks it in use, and nothing else of ours lies there.
    void intermediatesArePrivate()
    {
        QTemporaryDir tmp;
        const QString input = tmp.filePath("letter.bin");
        writeFile(input, "PRIVATE");
        const QStringList before = temporaryItems();
        QStringList seen;
        LogCallback log = [&](const QString &line) {
            if (!line.startsWith("Step 3/3"))
                return;
            for (const QString &name : temporaryItems()) {
                if (before.contains(name))
                    continue;
                struct stat st;
                QCOMPARE(::lstat(QFile::encodeName(QDir::temp().filePath(name)).constData(), &st), 0);
                if (name.endsWith(".lock")) {
                    QVERIFY2(S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600 && st.st_size > 0, qPrintable(name));
                    QVERIFY(QFileInfo(QDir::temp().filePath(name.chopped(5))).isDir());
                    continue;
                }
                QVERIFY2(S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700, qPrintable(name));
                QDirIterator files(QDir::temp().filePath(name), QDir::Files | QDir::Hidden);
                while (files.hasNext())
                    seen << QFileInfo(files.next()).fileName();
            }
        };
        ConversionEngine::convert(input, makeConversion({"bin", "bin", "bin", "bin"}), std::nullopt, QSet<QString>{},
                                  {}, log, {});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(temporaryItems(), before);
    }

    // A pipe or a device named like a document would block the conversion or
    // fill the memory: it is refused before any step, in one line, and no
    // output folder is made. A link counts as what it points to.
    void specialSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("points");   // "pipe", or a path to link to
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("message");
        const QString pipe = QStringLiteral("it is a named pipe, not a file.");
        const QString device = QStringLiteral("it is a device, not a file.");
        QTest::newRow("pipe named .png") << "pipe.png" << "pipe" << QStringList{"png", "jpg"} << pipe;
        QTest::newRow("pipe named .eml") << "pipe.eml" << "pipe" << QStringList{"eml", "txt"} << pipe;
        QTest::newRow("pipe named .mp4") << "pipe.mp4" << "pipe" << QStringList{"mp4", "mp3"} << pipe;
        QTest::newRow("link to /dev/zero named .eml") << "zero.eml" << "/dev/zero" << QStringList{"eml", "txt"} << device;
        QTest::newRow("link to a pipe named .png") << "link.png" << "pipe.fifo" << QStringList{"png", "jpg"} << pipe;
        // procfs files are regular files of size 0 that hold Velmora's own state.
        const QString system = QStringLiteral("it lies on the system’s proc file system, which holds no documents.");
        QTest::newRow("link to /proc/self/environ named .txt") << "env.txt" << "/proc/self/environ"
                                                               << QStringList{"txt", "pdf"} << system;
        QTest::newRow("link to /proc/self/environ named .html") << "env.html" << "/proc/self/environ"
                                                                << QStringList{"html", "pdf"} << system;
    }
    void specialSourcesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, points);
        QFETCH(QStringList, route);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString input = tmp.filePath(name);
        const QString fifo = points == "pipe" ? input : tmp.filePath(points);
        if (points == "pipe" || points.endsWith(".fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (points != "pipe")
            QVERIFY(QFile::link(points.startsWith('/') ? points : fifo, input));
        Recorder r;
        try {
            ConversionEngine::convert(input, makeConversion(route), tmp.filePath("out"), QSet<QString>{"sips", "ffmpeg"},
                                      {}, r.log(), r.progress());
            QFAIL("the source was converted");
        } catch (const PlatformError &error) {
            QCOMPARE(error.message(), "“" + name + "” was not converted: " + message);
        }
        QVERIFY(r.lines.isEmpty());
        QVERIFY(!QFileInfo::exists(tmp.filePath("out")));
    }

    void outputFolderThatCannotBeCreated()
    {
        QTemporaryDir tmp;
        const QString input = tmp.filePath("a.jpg");
        writeFile(input, "x");
        writeFile(tmp.filePath("blocker"), "file, not a folder");
        Recorder r;
        QVERIFY_THROWS_EXCEPTION(PlatformError,
                                 ConversionEngine::convert(input, makeConversion({"jpg", "jpeg"}),
                                                           tmp.filePath("blocker/sub"), QSet<QString>{}, {}, r.log(),
                                                           r.progress()));
        QVERIFY(r.lines.isEmpty());
    }

    void callbacksArriveOnMainThreadInOrder()
    {
        QTemporaryDir tmp;
        const QString input = tmp.filePath("a.bin");
        writeFile(input, "x");
        QThread *mainThread = QThread::currentThread();
        QStringList lines;
        bool allOnMain = true;
        LogCallback log = [&](const QString &line) {
            allOnMain = allOnMain && QThread::currentThread() == mainThread;
            lines << line;
        };
        ProgressCallback progress = [&](double v) {
            allOnMain = allOnMain && QThread::currentThread() == mainThread;
            lines << QString::number(v);
        };
        QFuture<QString> future = QtConcurrent::run([&] {
            return ConversionEngine::convert(input, makeConversion({"bin", "bin", "bin"}), std::nullopt,
                                             QSet<QString>{}, {}, log, progress);
        });
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
        QVERIFY(allOnMain);
        QCOMPARE(lines, (QStringList{"Route: BIN → BIN → BIN", "Step 1/2: BIN -> BIN", "0.5", "Step 2/2: BIN -> BIN",
                                     "1", "Done: " + future.result()}));
    }
};

QTEST_GUILESS_MAIN(TestDriver)
#include "tst_driver.moc"
