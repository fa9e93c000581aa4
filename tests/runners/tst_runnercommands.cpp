// Command lines, log lines and failure mapping of every engine runner,
// proved with fake tools that record what they were given.
#include "RunnerFixtures.h"

#include "converters/engines/MagickConfinement.h"

#include "core/ConversionFailure.h"
#include "converters/engines/EngineRunners.h"
#include "converters/engines/LibreOfficeQueue.h"
#include "converters/engines/MediaOutputBound.h"
#include "platform/media/DemuxerPolicy.h"
#include "core/Errors.h"
#include "support/ArchiveFixtures.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace ConversionEngine;

using Runner = std::function<void(const QString &input, const QString &output, const StepContext &)>;
// Registering Runner lets the argumentLists table carry a callable per row. Without it,
// QTest::addColumn<Runner> and QFETCH would not compile.
Q_DECLARE_METATYPE(Runner)
Q_DECLARE_METATYPE(ConversionFailure)

class TestRunnerCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // writeFakeTool puts each tool here; a tool outside the sandbox writes its arguments to a
    // ".args" file beside itself, which recordedArguments reads.
    QString m_tools;   // fake tools
    // It lies under XDG_CACHE_HOME as set in initTestCase, so it shares the folder tree that
    // runLibreOffice uses for its profile.
    QString m_officeTools; // fake soffice: inside the profile, which it may write
    // The name holds a space so that every runner must pass paths as single arguments.
    QString m_work;    // inputs and outputs
    // cleanup() lists what is left here after each test function; it must stay empty.
    QString m_temp;    // the process's temporary folder during the tests

private slots:
    // The environment is set before any runner is called: runners create their private folders
    // under TMPDIR and the LibreOffice profile under XDG_CACHE_HOME. Later checks compare paths
    // against m_temp and "cache/Velmora/LibreOffice".
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_tools = m_root.filePath(QStringLiteral("tools"));
        m_work = m_root.filePath(QStringLiteral("work dir"));
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        // QVERIFY stops the whole test case if any of the three folders cannot be made.
        QVERIFY(QDir().mkpath(m_tools) && QDir().mkpath(m_work) && QDir().mkpath(m_temp));
        // Private "Velmora-" folders then appear directly under m_temp, which the PRIVATE and
        // FILTER checks and cleanup() rely on.
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("cache"))));
        // soffice runs in the engine sandbox, where its own folder is
        // read-only and its profile writable: its fakes live in the profile to
        // record what they were given.
        m_officeTools = m_root.filePath(QStringLiteral("cache/Velmora/LibreOffice/test-tools"));
        // soffice's fakes must be written here, because only the profile is writable inside its
        // sandbox.
        QVERIFY(QDir().mkpath(m_officeTools));
    }

    // This runs after every test function and every data row. An empty list shows that each runner
    // removed its private folder, on success and on failure alike.
    void cleanup()
    {
        QCOMPARE(temporaryItems(m_temp), QStringList());
    }

    // Each row binds one runner to its formats and gives the argument vector it must produce. The
    // tokens IN, OUT, PRIVATE, FILTER and DIR are resolved in argumentLists.
    void argumentLists_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<Runner>("runner");
        QTest::addColumn<QStringList>("expected"); // IN and OUT stand for the two paths
        QTest::addColumn<QString>("logLine");       // empty: tool id and arguments

        // With an empty log, argumentLists expects the log line to be the tool id followed by the
        // resolved arguments.
        auto row = [](const char *name, const char *tool, Runner runner, QStringList expected, QString log = {}) {
            QTest::newRow(name) << QString::fromLatin1(tool) << runner << expected << log;
        };
        // from and to are string literals, captured by value, so the Runner still works after this
        // data function has returned.
        auto magick = [](const char *from, const char *to) {
            return Runner([=](const QString &in, const QString &out, const StepContext &c) { runMagick(from, to, in, out, c); });
        };
        // sips takes only the target format; its runner has no source format.
        auto sips = [](const char *to) {
            return Runner([=](const QString &in, const QString &out, const StepContext &c) { runSips(to, in, out, c); });
        };
        // Both formats go to runPandoc. The source format picks the reader, and the target picks
        // the writer and any extra options.
        auto pandoc = [](const char *from, const char *to) {
            return Runner([=](const QString &in, const QString &out, const StepContext &c) { runPandoc(from, to, in, out, c); });
        };
        // These flatten a page onto white. They follow the input only for sources read at a
        // density (pdf, eps), not for bitmaps.
        const QStringList pdfBackground = {"-background", "white", "-alpha", "remove", "-alpha", "off"};
        // Every magick row starts with this define, ahead of any density or input.
        const QStringList literal = {"-define", "filename:literal=true"};

        // The afconvert and avconvert rows write to PRIVATE, so their result is moved to OUT
        // afterwards.
        row("afconvert aac", "afconvert",
            [](auto in, auto out, auto c) { runAfconvert("aac", in, out, c); },
            {"-f", "adts", "-d", "aac", "-b", "192000", "IN", "PRIVATE"});
        row("afconvert m4a", "afconvert",
            [](auto in, auto out, auto c) { runAfconvert("m4a", in, out, c); },
            {"-f", "m4af", "-d", "aac", "-b", "192000", "IN", "PRIVATE"});
        row("afconvert aiff", "afconvert",
            [](auto in, auto out, auto c) { runAfconvert("aiff", in, out, c); },
            {"-f", "AIFF", "-d", "BEI16", "IN", "PRIVATE"});
        row("avconvert m4a", "avconvert",
            [](auto in, auto out, auto c) { runAvconvert("m4a", in, out, c); },
            {"--source", "IN", "--output", "PRIVATE", "--preset", "PresetAppleM4A", "--replace"});
        row("avconvert mp4", "avconvert",
            [](auto in, auto out, auto c) { runAvconvert("mp4", in, out, c); },
            {"--source", "IN", "--output", "PRIVATE", "--preset", "PresetHighestQuality", "--replace"});
        // IN[0] asks ImageMagick for the first frame only, so a PNG gets one page. The TIFF row
        // keeps plain IN, so every page is read.
        row("magick pdf png", "magick", magick("pdf", "png"), literal + QStringList{"-density", "150", "IN[0]"} + pdfBackground + QStringList{"OUT"});
        row("magick pdf tiff", "magick", magick("pdf", "tiff"), literal + QStringList{"-density", "150", "IN"} + pdfBackground + QStringList{"OUT"});
        // GIF to PNG also takes only frame 0, while GIF to WebP reads IN whole.
        row("magick gif png", "magick", magick("gif", "png"), literal + QStringList{"IN[0]", "OUT"});
        row("magick gif webp", "magick", magick("gif", "webp"), literal + QStringList{"IN", "-quality", "85", "OUT"});
        row("magick psd psd", "magick", magick("psd", "psd"), literal + QStringList{"IN", "OUT"});
        row("magick eps jpg", "magick", magick("eps", "jpg"),
            literal + QStringList{"-density", "150", "IN"} + pdfBackground + QStringList{"-quality", "90", "OUT"});
        row("magick heic webp", "magick", magick("heic", "webp"), literal + QStringList{"IN", "-quality", "85", "OUT"});
        // The BMP3: prefix forces the older BMP variant. The magick fake strips this prefix to
        // find the file it must write.
        row("magick png bmp", "magick", magick("png", "bmp"), literal + QStringList{"IN", "BMP3:OUT"});
        // ICO output asks for a set of icon sizes, from 256 down to 16.
        row("magick png ico", "magick", magick("png", "ico"), literal + QStringList{"IN", "-define", "icon:auto-resize=256,128,64,48,32,16", "OUT"});
        // pandoc and the stand-in tools write into a private temporary folder
        // (PRIVATE), from which their file is moved to OUT.
        row("sips jpg", "sips", sips("jpg"), {"-s", "format", "jpeg", "-s", "formatOptions", "high", "IN", "--out", "PRIVATE"});
        row("sips tif", "sips", sips("tif"), {"-s", "format", "tiff", "IN", "--out", "PRIVATE"});
        row("sips heic", "sips", sips("heic"), {"-s", "format", "heic", "-s", "formatOptions", "high", "IN", "--out", "PRIVATE"});
        row("sips ico", "sips", sips("ico"), {"-s", "format", "ico", "-Z", "256", "IN", "--out", "PRIVATE"});
        // pandoc runs Velmora's filter (FILTER), written into that folder too.
        row("pandoc md docx", "pandoc", pandoc("md", "docx"),
            {"--from", "markdown", "--to", "docx", "--standalone", "--resource-path", "DIR", "--lua-filter", "FILTER", "--output",
             "PRIVATE", "IN"});
        // An HTML target adds --self-contained, so the page carries its resources.
        row("pandoc md htm", "pandoc", pandoc("md", "htm"),
            {"--from", "markdown", "--to", "html", "--standalone", "--resource-path", "DIR", "--self-contained", "--lua-filter",
             "FILTER", "--output", "PRIVATE", "IN"});
        // The epub2 title "in put" matches the base name of the input "in put.src".
        row("pandoc md epub2", "pandoc", pandoc("md", "epub2"),
            {"--from", "markdown", "--to", "epub2", "--standalone", "--resource-path", "DIR", "--metadata", "title=in put",
             "--lua-filter", "FILTER", "--output", "PRIVATE", "IN"});
        // Plain text is read as UTF-8 explicitly; the RTF row has no encoding option.
        row("textutil txt html", "textutil",
            [](auto in, auto out, auto c) { runTextutil("txt", "html", in, out, c); },
            {"-inputencoding", "UTF-8", "-convert", "html", "-output", "PRIVATE", "IN"});
        row("textutil rtf htm", "textutil",
            [](auto in, auto out, auto c) { runTextutil("rtf", "htm", in, out, c); },
            {"-convert", "html", "-output", "PRIVATE", "IN"});
        // The command gets PRIVATE, but the log line names OUT, the file the user sees.
        row("msgconvert", "msgconvert", [](auto in, auto out, auto c) { convertMSGToEML(in, out, c); },
            {"--outfile", "PRIVATE", "IN"}, "msgconvert --outfile OUT IN");
        // unar unpacks into OUT, a folder, and its log names only the archive.
        row("unar", "unar", [](auto in, auto out, auto c) { extractArchive(in, out, "unar", c); },
            {"-quiet", "-force-overwrite", "-output-directory", "OUT", "IN"}, "unar IN");
        // tar is not in the sandboxed list, so its arguments come from the ".args" file.
        row("tar pack", "tar", [](auto in, auto out, auto c) { packArchive(in, out, "ZIP", c); },
            {"-cf", "OUT", "-C", "IN", "."}, "tar -cf OUT");
        // ffmpeg reads the input as its extension's family of formats, over
        // the file protocol only, and writes at most 1 GiB from a small file;
        // the log leaves the lists out.
        const QStringList ffmpegTail = {"-i", "IN", "-vn", "-map_metadata", "0", "-af",
                                        "aformat=channel_layouts=mono|stereo|2.1|3.0|quad|5.0|5.1|6.1|7.1", "-c:a",
                                        "libmp3lame", "-q:a", "2", "-fs", "1073741824", "-progress", "pipe:1",
                                        "-nostats", "OUT"};
        // The argument vector includes the protocol and format allow-lists for a wav source. The
        // expected log is built from the same tail without them.
        row("ffmpeg wav mp3", "ffmpeg", [](auto in, auto out, auto c) { runFFmpeg("wav", "mp3", in, out, c); },
            QStringList{"-hide_banner", "-nostdin", "-y", "-protocol_whitelist", "file", "-format_whitelist",
                        QString::fromLatin1(DemuxerPolicy::formatWhitelistFor("wav"))} + ffmpegTail,
            "ffmpeg " + (QStringList{"-hide_banner", "-nostdin", "-y"} + ffmpegTail).join(' '));
    }
    // A fake is written per row, then the runner is called. The recorded arguments are compared
    // with the row after its tokens are resolved, and so is the single log line.
    void argumentLists()
    {
        QFETCH(QString, tool);
        QFETCH(Runner, runner);
        QFETCH(QStringList, expected);
        QFETCH(QString, logLine);

        // A tool in the engine sandbox sees its own folder read-only: it
        // records its arguments in the output it is asked to write, which
        // reaches OUT (ImageMagick's is its last argument, after any format
        // prefix; unar's is a file in the folder it unpacks into).
        static const QStringList sandboxed = {"afconvert", "avconvert", "ffmpeg", "magick", "msgconvert",
                                              "pandoc",    "sips",      "textutil", "unar"};
        // Tools outside this list record through their ".args" file, as tar does.
        const bool recordsInOutput = sandboxed.contains(tool);
        // The index of the output argument is 0-based, and the shell's positional parameters are
        // 1-based, hence the "+ 1" below. For example, "afconvert aac" has PRIVATE at index 7, so
        // the body reads ${8}.
        qsizetype outputIndex = expected.indexOf(QStringLiteral("PRIVATE"));
        if (outputIndex < 0)
            outputIndex = expected.indexOf(QStringLiteral("OUT"));
        // pandoc's text results lose their control characters once written:
        // it records them a line each.
        const bool linePerArgument = tool == QLatin1String("pandoc");
        // eval picks the output parameter by number. printf then writes every argument followed by
        // NUL, or by a newline for pandoc, into that file.
        QString body = recordsInOutput
            ? QStringLiteral("eval \"out=\\${%1}\"; printf '%s\\%2' \"$@\" > \"$out\"")
                  .arg(outputIndex + 1)
                  .arg(linePerArgument ? QStringLiteral("n") : QStringLiteral("0"))
            : QString();
        // ImageMagick's output is its last argument: the empty loop leaves $out on it, and
        // ${out#BMP3:} drops the format prefix.
        if (tool == QLatin1String("magick"))
            body = QStringLiteral("for out; do :; done; printf '%s\\0' \"$@\" > \"${out#BMP3:}\"");
        else if (tool == QLatin1String("unar"))
            body = QStringLiteral("eval \"out=\\${%1}\"; printf '%s\\0' \"$@\" > \"$out/arguments\"").arg(outputIndex + 1);
        // The fake is rewritten for each row, so a body from an earlier row never leaks in.
        const QString fake = writeFakeTool(m_tools, tool, body);
        const QString input = QDir(m_work).filePath(QStringLiteral("in put.src"));
        // Quotes and spaces in the output name check quoting from the runner through the log.
        const QString output = QDir(m_work).filePath(QStringLiteral("out 'x'.dst"));
        // Old records and outputs are removed first, so a stale file from an earlier row cannot
        // pass the comparison.
        QFile::remove(fake + QStringLiteral(".args"));
        QFile::remove(output);
        // A real archive: extraction lists it before the extractor runs.
        QFile archive(input);
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archive.write(tarArchive({{"001.jpg", "x"}}));
        archive.close();
        // msgconvert is handed only what is an Outlook message.
        if (tool == QLatin1String("msgconvert"))
            QVERIFY(QFile::remove(input) && writeOutlookMessage(input));
        // unar unpacks into a folder that exists.
        if (tool == QLatin1String("unar"))
            QVERIFY(QDir().mkpath(output));
        // unar's output is a folder; the guard removes it even when a QVERIFY returns early.
        const auto removeOutput = qScopeGuard([&] {
            if (QFileInfo(output).isDir())
                QDir(output).removeRecursively();
        });
        auto recorder = std::make_shared<StepRecorder>();
        // The map points the tool's id at the fake, so the runner resolves the fake instead of any
        // installed tool.
        runner(input, output, recordingContext(recorder, {{tool, fake}}));

        // The unar fake wrote into its output folder, so its record is read from "arguments"
        // there.
        QStringList recorded = !recordsInOutput              ? recordedArguments(fake)
                               : tool == QLatin1String("unar") ? argumentsRecordedIn(output + QStringLiteral("/arguments"))
                                                             : argumentsRecordedIn(output);
        // pandoc's record has no NUL separators, so it arrives as one item. Splitting on newlines
        // recovers the arguments, and the empty piece after the final newline is dropped.
        if (linePerArgument) {
            recorded = recorded.value(0).split(QLatin1Char('\n'));
            if (recorded.last().isEmpty())
                recorded.removeLast();
        }
        // This loop turns the expected list into real values in place; QString &argument writes
        // back into expected.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QString &argument = expected[i];
            // A private output must be a "Velmora-" folder directly inside m_temp and carry the
            // output's own file name. The real path is then adopted, since its folder name is not
            // known beforehand.
            if (argument == QLatin1String("PRIVATE")) {
                const QString actual = recorded.value(i);
                const QString folder = QFileInfo(actual).absolutePath();
                QVERIFY2(QFileInfo(folder).absolutePath() == m_temp && QFileInfo(folder).fileName().startsWith("Velmora-")
                             && QFileInfo(actual).fileName() == QFileInfo(output).fileName(),
                         qPrintable(actual));
                argument = actual;
                continue;
            }
            // The Lua filter lies in the same kind of private folder, under the fixed name
            // text-filter.lua.
            if (argument == QLatin1String("FILTER")) {
                const QString actual = recorded.value(i);
                const QString folder = QFileInfo(actual).absolutePath();
                QVERIFY2(QFileInfo(folder).absolutePath() == m_temp && QFileInfo(folder).fileName().startsWith("Velmora-")
                             && QFileInfo(actual).fileName() == QLatin1String("text-filter.lua"),
                         qPrintable(actual));
                argument = actual;
                continue;
            }
            // Replacing within the string keeps any surrounding text, so "IN[0]" becomes the input
            // path followed by [0], and "BMP3:OUT" keeps its prefix.
            argument.replace(QLatin1String("IN"), input).replace(QLatin1String("OUT"), output);
            // DIR is the resource path pandoc receives, the folder that holds the input.
            if (argument == QLatin1String("DIR"))
                argument = m_work;
        }
        // ImageMagick is given staged copies named source.<ext> and result.<ext> in a private
        // folder. Mapping them back to the user's paths lets the row be written with IN and OUT.
        if (tool == QLatin1String("magick")) {
            // The output's name (with quotes) is one ImageMagick could misread:
            // it gets plain names in a private folder of the temporary folder,
            // while the log names the files as they are.
            const QRegularExpression staged(QRegularExpression::escape(m_temp)
                                            + QStringLiteral("/Velmora-[0-9A-F-]+/(source|result)\\.[a-z0-9]+"));
            // Only the matched span is replaced, so prefixes such as "BMP3:" and suffixes such as
            // "[0]" survive.
            for (QString &argument : recorded) {
                const auto match = staged.match(argument);
                if (match.hasMatch())
                    argument.replace(match.capturedStart(), match.capturedLength(),
                                     match.captured(1) == QLatin1String("source") ? input : output);
            }
            // Its own resource limits and the echo of its exceptions come
            // first, and the input is read as the format its extension names
            // (for the formats it surely knows).
            const QStringList limits = MagickConfinement::limitArguments() + MagickConfinement::echoArguments();
            // The limit and echo arguments must open the command in exactly this order; they are
            // then cut off so that the rows need not list them.
            QCOMPARE(recorded.mid(0, limits.size()), limits);
            recorded = recorded.mid(limits.size());
            // An upper-case format prefix such as "PNG:" is removed only where it directly
            // precedes the input path; the rows do not list this pin.
            const QRegularExpression pinned(QStringLiteral("^[A-Z0-9]+:(?=") + QRegularExpression::escape(input) + ')');
            for (QString &argument : recorded)
                argument.remove(pinned);
        }
        // For a tool whose arguments are recorded in its output, index i of the recorded list
        // matched index i of the expected list when PRIVATE was resolved above.
        QCOMPARE(recorded, expected);
        // expected now holds the actual private paths, so the default log line names them. An
        // explicit log has its IN and OUT resolved instead.
        logLine = logLine.isEmpty() ? tool + QLatin1Char(' ') + expected.join(QLatin1Char(' '))
                                    : logLine.replace(QLatin1String("IN"), input).replace(QLatin1String("OUT"), output);
        // Each runner logs exactly one line per call.
        QCOMPARE(recorder->lines, QStringList{logLine});
    }

    // Any extractor id but "unar" unpacks with tar's library in this process,
    // counting what it writes: the tar tool must resolve, as for the other
    // steps of its id, and the log reads as its command, but it does not run.
    void tarExtractionRunsInProcess()
    {
        // With no body, the fake only records that it was called. Removing its ".args" file first
        // means "<not run>" proves it did not run in this test.
        const QString fake = writeFakeTool(m_tools, "tar");
        QFile::remove(fake + QStringLiteral(".args"));
        const QString input = QDir(m_work).filePath(QStringLiteral("in put.cbt"));
        const QString folder = QDir(m_work).filePath(QStringLiteral("unpacked 'x'"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(input, tarArchive({{"001.jpg", "x"}, {"pages/002.jpg", "yy"}}));
        auto recorder = std::make_shared<StepRecorder>();
        // "UNAR" is not "unar", so the archive is unpacked in this process, yet the tar tool is
        // still resolved.
        extractArchive(input, folder, "UNAR", recordingContext(recorder, {{"tar", fake}}));
        QCOMPARE(recordedArguments(fake), QStringList{"<not run>"});
        // The log still reads as a tar command on the input, even though nothing was launched.
        QCOMPARE(recorder->lines, QStringList{"tar -xf " + input});
        QCOMPARE(readFile(QDir(folder).filePath("001.jpg")), QByteArray("x"));
        // A nested entry proves that folders inside the archive are created.
        QCOMPARE(readFile(QDir(folder).filePath("pages/002.jpg")), QByteArray("yy"));
        // The folder is removed here, because cleanup() only watches m_temp.
        QDir(folder).removeRecursively();
    }

    // Tables without a row fail before anything is logged or started.
    void unsupportedBeforeLogging()
    {
        // No tool paths are given; both calls must fail on their format tables before resolving
        // anything.
        auto recorder = std::make_shared<StepRecorder>();
        const StepContext context = recordingContext(recorder);
        // afconvert has no mp3 target, and the failure names the "audio" family rather than the
        // source format.
        auto failure = failureOf([&] { runAfconvert("mp3", "/in.wav", "/out.mp3", context); });
        QVERIFY(failure && *failure == ConversionFailure::unsupportedStep("audio", "mp3"));
        failure = failureOf([&] { runPandoc("xyz", "docx", "/in.xyz", "/out.docx", context); });
        QVERIFY(failure && *failure == ConversionFailure::unsupportedStep("xyz", "docx"));
        // Neither failure logged a line.
        QVERIFY(recorder->lines.isEmpty());
    }

    // All three tools point at a path that does not exist. pandoc logs its command before failing,
    // zip fails with nothing logged, and tar logs "tar -cf" and the archive before failing.
    void missingToolsLogFirstExceptZip()
    {
        const ToolPaths nowhere = {{"pandoc", m_root.filePath("none")}, {"zip", m_root.filePath("none")},
                                   {"tar", m_root.filePath("none")}};
        const QString hint = QStringLiteral("Install it from Engine Setup or set its path in Preferences.");
        auto recorder = std::make_shared<StepRecorder>();
        const StepContext context = recordingContext(recorder, nowhere);
        auto failure = failureOf([&] { runPandoc("md", "html", "/d/in.md", "/d/out.html", context); });
        // Every missing tool carries the same installation hint.
        QVERIFY(failure && *failure == ConversionFailure::missingTool("pandoc", hint));
        QCOMPARE(recorder->lines.size(), 1);

        // The pandoc line is cleared so the zip case starts from an empty log.
        recorder->lines.clear();
        failure = failureOf([&] { packArchive(m_work, m_root.filePath("a.cbz"), "zip", context); });
        QVERIFY(failure && *failure == ConversionFailure::missingTool("zip", hint));
        QVERIFY(recorder->lines.isEmpty());

        // No clear is needed here, because the zip case left the log empty.
        failure = failureOf([&] { packArchive(m_work, m_root.filePath("a.cbt"), "tar", context); });
        QVERIFY(failure && *failure == ConversionFailure::missingTool("tar", hint));
        QCOMPARE(recorder->lines, QStringList{"tar -cf " + m_root.filePath("a.cbt")});
    }

    // pandoc may try to download a document's remote images; its requests are
    // pointed at a loopback address where nothing listens.
    void pandocRunsOffline()
    {
        // What it sees goes into its output: its own folder is read-only.
        const QString fake = writeFakeTool(m_tools, "pandoc", QStringLiteral(
            "for a; do [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; done\n"
            "echo \"$http_proxy $https_proxy [$no_proxy]\" > \"$out\""));
        // The fake writes the proxy variables it saw into the file named after --output, here
        // a.docx.
        auto recorder = std::make_shared<StepRecorder>();
        // The runner is given no such input file; the fake never reads it.
        runPandoc("md", "docx", m_root.filePath("a.md"), m_root.filePath("a.docx"), recordingContext(recorder, {{"pandoc", fake}}));
        QFile proxy(m_root.filePath("a.docx"));
        QVERIFY(proxy.open(QIODevice::ReadOnly));
        // Both proxies point at port 9 on the loopback address, and no_proxy is empty, so no host
        // is exempt.
        QCOMPARE(proxy.readAll().trimmed(), QByteArray("http://127.0.0.1:9 http://127.0.0.1:9 []"));
    }

    // pandoc's failures in the fixed order; the loader's text on Linux names
    // a missing library just like the macOS one.
    void pandocFailures_data()
    {
        // Each body is the fake's whole script: it prints to stderr and exits with the code of the
        // case.
        QTest::addColumn<QString>("body");
        QTest::addColumn<ConversionFailure>("expected");
        // On the Linux loader text, the library name is taken from before the colon that follows
        // it.
        QTest::newRow("missing library, Linux loader")
            << "echo 'pandoc: error while loading shared libraries: libgmp.so.10: cannot open shared object file' >&2; exit 127"
            << ConversionFailure::brokenTool("pandoc", "missing library libgmp.so.10");
        // Of the macOS loader path only the last component is kept, so libgmp.10.dylib is
        // reported.
        QTest::newRow("missing library, macOS loader")
            << "echo 'dyld[42]: Library not loaded: /opt/homebrew/opt/gmp/lib/libgmp.10.dylib' >&2; exit 134"
            << ConversionFailure::brokenTool("pandoc", "missing library libgmp.10.dylib");
        // A failure that is not about loading is attributed to "Pandoc", the display name, with
        // its stderr line as the detail. The broken-tool cases use the tool id "pandoc".
        QTest::newRow("other failure") << "echo 'Unknown reader: xyz' >&2; exit 21"
                                       << ConversionFailure::commandFailed("Pandoc", "Unknown reader: xyz");
    }
    // Kind and both fields are compared one by one, so a mismatch shows which part differs.
    void pandocFailures()
    {
        QFETCH(QString, body);
        QFETCH(ConversionFailure, expected);
        const QString fake = writeFakeTool(m_tools, "pandoc", body);
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runPandoc("md", "docx", m_root.filePath("a.md"), m_root.filePath("a.docx"), recordingContext(recorder, {{"pandoc", fake}}));
        });
        QVERIFY(failure);
        QCOMPARE(failure->kind(), expected.kind());
        QCOMPARE(failure->first(), expected.first());
        QCOMPARE(failure->second(), expected.second());
        // The command is logged once, before its failure is mapped.
        QCOMPARE(recorder->lines.size(), 1);
    }

    // The failure kind is stored as an int so the column needs no registered enum type; -1 means
    // success.
    void ffmpegResults_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("failureCase"); // -1: success
        QTest::newRow("no stream") << "mp3" << "echo 'Output file #0 does not contain any stream' >&2; exit 1"
                                   << int(ConversionFailure::Case::noAudio);
        QTest::newRow("empty, failed") << "mp3" << "echo 'Output file is empty, nothing was encoded' >&2; exit 1"
                                       << int(ConversionFailure::Case::noAudio);
        // Even with exit code 0, "Output file is empty" for an audio target is reported as no
        // audio.
        QTest::newRow("empty, exit 0, audio target")
            << "mp3" << "echo 'Output file is empty, nothing was encoded' >&2; exit 0" << int(ConversionFailure::Case::noAudio);
        // The same text for an image target is a plain command failure.
        QTest::newRow("empty, exit 0, image target")
            << "png" << "echo 'Output file is empty, nothing was encoded' >&2; exit 0" << int(ConversionFailure::Case::commandFailed);
        QTest::newRow("other failure") << "mp3" << "echo 'Invalid data found when processing input' >&2; exit 1"
                                       << int(ConversionFailure::Case::commandFailed);
        // More stderr after the "empty" line means the failure is not taken for missing audio.
        QTest::newRow("words beyond the summary")
            << "mp3"
            << "echo 'Output file is empty' >&2; for i in 1 2 3 4 5 6 7 8 9; do echo \"line $i\" >&2; done; exit 1"
            << int(ConversionFailure::Case::commandFailed);
        QTest::newRow("success") << "mp3" << "exit 0" << -1;
    }
    void ffmpegResults()
    {
        QFETCH(QString, to);
        QFETCH(QString, body);
        QFETCH(int, failureCase);
        const QString fake = writeFakeTool(m_tools, "ffmpeg", body);
        auto recorder = std::make_shared<StepRecorder>();
        const QString input = m_root.filePath("clip.wav");
        // No input file exists; only the fake's stderr and exit code decide the result.
        const auto failure = failureOf([&] { runFFmpeg("wav", to, input, m_root.filePath("x." + to), recordingContext(recorder, {{"ffmpeg", fake}})); });
        if (failureCase < 0) {
            QVERIFY(!failure);
            return;
        }
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), failureCase);
        // A no-audio failure names the input file, not the output.
        if (failure->kind() == ConversionFailure::Case::noAudio)
            QCOMPARE(failure->first(), input);
    }

    // The duration of 10 s and out_time_us=5000000 give 5 s out of 10 s, so 0.5 is reported. N/A
    // is skipped and progress=end adds no further value, so exactly one value is recorded.
    void ffmpegProgressReachesContext()
    {
        // The two streams are read on threads of their own. The filler after
        // the duration is more than the pipe and one read hold, so writing it
        // ends only once the duration line has been handled: the progress
        // lines then find the duration known.
        const QString fake = writeFakeTool(m_tools, "ffmpeg",
                                           "echo '  Duration: 00:00:10.00, start: 0.0' >&2; "
                                           "yes '' | head -c 1048576 >&2; "
                                           "echo out_time_us=N/A; echo out_time_us=5000000; echo progress=end");
        auto recorder = std::make_shared<StepRecorder>();
        runFFmpeg("wav", "mp3", m_root.filePath("a.wav"), m_root.filePath("a.mp3"), recordingContext(recorder, {{"ffmpeg", fake}}));
        // QTRY_COMPARE polls the recorder while running the event loop until the value appears or
        // the timeout ends.
        QTRY_COMPARE(recorder->progress, QList<double>{0.5});
    }

    // The LibreOffice run: command line, the produced file found and moved,
    // the temporary output folder gone on every path.
    void libreOfficeRun()
    {
        // The fake takes the folder after --outdir and, as its last argument, the input. It writes
        // "<input name without its last extension>.PDF": "report.v1.docx" gives "report.v1.PDF".
        // The runner must find that file despite the upper case and the inner dot.
        const QString fake = writeFakeTool(m_officeTools, "soffice", R"(
for a in "$@"; do [ "$prev" = --outdir ] && out="$a"; prev="$a"; input="$a"; done
name=$(basename "$input"); : > "$out/${name%.*}.PDF")");
        const QString input = QDir(m_work).filePath("report.v1.docx");
        const QString output = QDir(m_work).filePath("report.pdf");
        QFile stale(output);
        // A three-byte stale output must be replaced, not kept.
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old") == 3);
        stale.close();
        auto recorder = std::make_shared<StepRecorder>();
        runLibreOffice("docx", "pdf", input, output, recordingContext(recorder, {{"soffice", fake}}));

        const QString profile = QDir(m_root.filePath("cache")).filePath("Velmora/LibreOffice");
        QVERIFY(QFileInfo(profile).isDir());
        const QStringList arguments = recordedArguments(fake);
        // The 12 arguments are: the profile, six flags, the conversion with its filter, --outdir
        // and its folder, and the input.
        QCOMPARE(arguments.size(), 12);
        // The profile is given as an encoded file URL that ends in a slash.
        QCOMPARE(arguments[0], "-env:UserInstallation=" + QString::fromUtf8(QUrl::fromLocalFile(profile + "/").toEncoded()));
        QVERIFY(arguments[0].endsWith("/"));
        QCOMPARE(arguments.mid(1, 6), (QStringList{"--headless", "--invisible", "--nodefault", "--nologo", "--norestore", "--nolockcheck"}));
        QCOMPARE(arguments.mid(7, 3), (QStringList{"--convert-to", "pdf:writer_pdf_Export", "--outdir"}));
        // The output folder is a temporary folder under m_temp; cleanup() later checks that it is
        // gone.
        QVERIFY(arguments[10].startsWith(m_temp));
        QCOMPARE(arguments[11], input);
        QCOMPARE(recorder->lines, QStringList{"soffice " + arguments.join(' ')});
        // Size 0 is the empty file the fake wrote, so the stale "old" was overwritten.
        QCOMPARE(QFileInfo(output).size(), 0); // the produced file replaced the old one

        QFile settings(profile + "/user/registrymodifications.xcu");
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The runner writes this setting into the profile's registrymodifications.xcu before
        // running soffice.
        QVERIFY(settings.readAll().contains("BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>"));
    }

    void libreOfficeWithoutResult()
    {
        // This fake writes no file at all.
        const QString fake = writeFakeTool(m_officeTools, "soffice");
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runLibreOffice("csv", "xlsx", QDir(m_work).filePath("t.csv"), QDir(m_work).filePath("t.xlsx"),
                           recordingContext(recorder, {{"soffice", fake}}));
        });
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ConversionFailure::Case::missingOutput);
        // The missing output is named by its final path, not by the temporary one.
        QVERIFY(failure->first().endsWith("/t.xlsx"));
        // A CSV source is read with an explicit import filter.
        QVERIFY(recordedArguments(fake).contains("--infilter=CSV:44,34,76,1"));
        // cleanup() checks that the temporary output folder is gone
    }

    // Failures of soffice itself are mapped like every tool step's, inside
    // the slot, and leave no temporary output folder behind (see cleanup()).
    void libreOfficeFailures_data()
    {
        // detail is what the failure's second field must carry; for brokenTool the first field is
        // "soffice", otherwise "LibreOffice".
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("failureCase");
        QTest::addColumn<QString>("detail");
        // The library is read from the loader line of soffice.bin.
        QTest::newRow("linux loader") << "echo 'soffice.bin: error while loading shared libraries: libuno.so.3: cannot open' >&2; exit 127"
                                      << int(ConversionFailure::Case::brokenTool) << "missing library libuno.so.3";
        // Here the detail keeps the whole loader line.
        QTest::newRow("macos loader") << "echo 'dyld[42]: Library not loaded: libuno.dylib' >&2; exit 134"
                                      << int(ConversionFailure::Case::brokenTool) << "missing library dyld[42]: Library not loaded: libuno.dylib";
        // The javaldx warning and the later noise are skipped; the "Error:" line becomes the
        // detail.
        QTest::newRow("other failure") << "echo 'Warning: failed to launch javaldx - java may not function correctly' >&2; "
                                          "echo 'Error: source file could not be loaded' >&2; echo 'later noise' >&2; exit 1"
                                       << int(ConversionFailure::Case::commandFailed) << "Error: source file could not be loaded";
        // A crash prints its signal, then a stack of library addresses.
        QTest::newRow("crash backtrace")
            << "printf 'Warning: failed to launch javaldx - java may not function correctly\\nFatal exception: Signal 6\\nStack:\\n' >&2; "
               "for i in 1 2 3 4 5 6 7 8; do echo \"/usr/lib/libreoffice/program/libuno_sal.so.3(+0x3f4a$i)[0x7f0c8b23f4a$i]\" >&2; done; exit 134"
            << int(ConversionFailure::Case::commandFailed) << "Fatal exception: Signal 6";
    }
    void libreOfficeFailures()
    {
        QFETCH(QString, body);
        QFETCH(int, failureCase);
        QFETCH(QString, detail);
        // Each row rewrites the fake in the profile, so soffice runs inside its sandbox with this
        // body.
        const QString fake = writeFakeTool(m_officeTools, "soffice", body);
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runLibreOffice("docx", "pdf", QDir(m_work).filePath("f.docx"), QDir(m_work).filePath("f.pdf"),
                           recordingContext(recorder, {{"soffice", fake}}));
        });
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), failureCase);
        if (failure->kind() == ConversionFailure::Case::brokenTool)
            QCOMPARE(failure->first(), QStringLiteral("soffice"));
        else
            QCOMPARE(failure->first(), QStringLiteral("LibreOffice"));
        QCOMPARE(failure->second(), detail);
        // One log line is written even when soffice fails.
        QCOMPARE(recorder->lines.size(), 1);
    }

    // Another process holding the profile lock keeps soffice from starting
    // until it lets go.
    void libreOfficeWaitsForOtherProcesses()
    {
        // This fake writes x.pdf into the output folder, matching the "x" input's base name.
        const QString fake = writeFakeTool(m_officeTools, "soffice", R"(
for a in "$@"; do [ "$prev" = --outdir ] && out="$a"; prev="$a"; done; : > "$out/x.pdf")");
        // The ".args" file appears only once the fake starts, so its absence shows soffice was not
        // launched.
        QFile::remove(fake + ".args");
        // The lock file lies beside the profile folder, in "cache/Velmora", not inside it.
        const QString lockPath = QDir(m_root.filePath("cache")).filePath("Velmora/LibreOffice.lock");
        QDir().mkpath(QFileInfo(lockPath).absolutePath());
        // An exclusive flock taken here is the "other process" the runner must wait for.
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);

        std::atomic<bool> done{false};
        std::thread worker([&] {
            StepContext context;
            context.toolPaths = {{"soffice", fake}};
            runLibreOffice("docx", "pdf", QDir(m_work).filePath("x.docx"), QDir(m_work).filePath("x.pdf"), context);
            done = true;
        });
        // After 600 ms the worker must still be blocked, and the fake not yet started.
        QTest::qWait(600);
        QVERIFY(!done);
        QVERIFY(!QFile::exists(fake + ".args"));
        ::close(fd);
        // Closing the descriptor released the lock; the run then gets up to 60 s to finish.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
        worker.join();
        QVERIFY(QFile::exists(fake + ".args"));
    }

    // Runs asked for at once run soffice one after another, in order. A run
    // cancelled while it waits keeps its turn, starts nothing, and passes the
    // slot on.
    void libreOfficeRunsOneAtATime()
    {
        // The journal lies in the profile, the only place the sandboxed fake can write.
        const QString journal = QDir(m_officeTools).filePath("journal.txt");
        // Each run appends "start" and, 0.3 s later, "end" for its input. Overlapping runs would
        // interleave these lines in the journal.
        const QString fake = writeFakeTool(m_officeTools, "soffice", QStringLiteral(R"(
for a in "$@"; do [ "$prev" = --outdir ] && out="$a"; prev="$a"; input="$a"; done
name=$(basename "$input"); echo "start $name" >> '%1'; sleep 0.3; echo "end $name" >> '%1'
: > "$out/${name%.*}.pdf")").arg(journal));
        std::vector<std::thread> workers;
        std::atomic<int> finished{0};
        std::atomic<int> cancelled{0};
        // The stop is requested before any run starts. Only run 1 gets the token, and it finds the
        // stop while it waits behind run 0.
        std::stop_source stop;
        stop.request_stop();
        // The queue is shared by the whole process, so its request count is measured from a
        // baseline, not from zero.
        const uint64_t requestsBefore = LibreOfficeQueue::shared().requests();
        // Waiting for each request before starting the next thread fixes the queue order as 0, 1,
        // 2, 3.
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&, i] {
                StepContext context;
                context.toolPaths = {{"soffice", fake}};
                if (i == 1)
                    context.stopToken = stop.get_token();
                const QString base = QStringLiteral("doc%1").arg(i);
                try {
                    runLibreOffice("docx", "pdf", QDir(m_work).filePath(base + ".docx"), QDir(m_work).filePath(base + ".pdf"), context);
                } catch (const CancellationError &) {
                    ++cancelled;
                }
                ++finished;
            });
            // Each run has asked for its turn before the next one starts.
            QTRY_COMPARE_WITH_TIMEOUT(LibreOfficeQueue::shared().requests(), requestsBefore + i + 1, 60000);
        }
        // finished counts the cancelled run too, so 4 means every thread has returned.
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 4, 60000);
        for (std::thread &worker : workers)
            worker.join();
        // The journal below has no doc1 lines: the cancelled run started nothing, and run 2 came
        // next.
        QCOMPARE(cancelled.load(), 1);
        QFile file(journal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"start doc0.docx", "end doc0.docx", "start doc2.docx", "end doc2.docx", "start doc3.docx", "end doc3.docx"}));
    }

    // What ffmpeg may write: 512 times the input and at least 1 GiB; more
    // when the file declares sound that decodes to more, yet never past the
    // free space less 256 MB, and the failure names the limit that stopped it.
    void mediaOutputBound_data()
    {
        // inputBytes is the size of the source; seconds and channels describe the sound it
        // declares, where 0 channels means none.
        QTest::addColumn<qint64>("inputBytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("available"); // -1: unknown
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("says");

        constexpr qint64 gib = qint64(1) << 30;
        constexpr qint64 plenty = qint64(100) << 30;
        // 7200 s, at least 48 kHz, 2 channels, 4 bytes a sample, twice.
        constexpr qint64 twoHours = qint64(7200) * 48000 * 2 * 4 * 2;
        // 10240 bytes × 512 is 5 MiB, under the 1 GiB floor, so 1 GiB stands.
        QTest::newRow("no sound declared") << qint64(10240) << 0.0 << 0 << plenty << gib << "from a file of 10 KB";
        // 4 MiB × 512 = 2 GiB, above the floor.
        QTest::newRow("large file") << (qint64(4) << 20) << 0.0 << 0 << plenty << 2 * gib << "from a file of 4096 KB";
        QTest::newRow("length unknown") << qint64(10240) << qQNaN() << 2 << plenty << gib << "from a file of 10 KB";
        // One second of sound is 768,000 bytes, far below 1 GiB, so the size-based bound decides.
        QTest::newRow("one second") << qint64(10240) << 1.0 << 2 << plenty << gib << "from a file of 10 KB";
        QTest::newRow("two hours") << qint64(1111995) << 7200.0 << 2 << plenty << twoHours
                                   << "more than the 2:00:00 of sound the file declares";
        QTest::newRow("two hours, free space unknown") << qint64(1111995) << 7200.0 << 2 << qint64(-1) << twoHours
                                                       << "2:00:00";
        // 3 GiB minus 256 MiB is below the declared 5.15 GiB, so free space decides.
        QTest::newRow("two hours, 3 GiB free") << qint64(1111995) << 7200.0 << 2 << 3 * gib << 3 * gib - (256 << 20)
                                               << "less than 256 MB free";
        // Free space less 256 MB would leave only 256 MiB, yet the result is 1 GiB: the bound from
        // the file's size is kept. 1111995 bytes is about 1086 KB, and × 512 is under 1 GiB.
        QTest::newRow("two hours, 512 MiB free") << qint64(1111995) << 7200.0 << 2 << gib / 2 << gib
                                                 << "from a file of 1086 KB";
        // A length is the file's own word: a small file declaring a million
        // hours gets no more room than 8192 times its size (the floor above
        // all), and the free space still bounds that.
        constexpr double millionHours = 3.6e9;
        // 2048 × 8192 is 16 MiB, still under the floor, so 1 GiB.
        QTest::newRow("million hours in 2 KB") << qint64(2048) << millionHours << 2 << plenty << gib
                                              << "from a file of 2 KB";
        // 1 MiB × 8192 = 8 GiB caps the million-hour claim.
        QTest::newRow("million hours in 1 MiB") << (qint64(1) << 20) << millionHours << 2 << plenty << 8 * gib
                                               << "from a file of 1024 KB";
        QTest::newRow("million hours in 1 MiB, free space unknown")
            << (qint64(1) << 20) << millionHours << 2 << qint64(-1) << 8 * gib << "from a file of 1024 KB";
        // Free space trims the 8 GiB to 3 GiB less 256 MiB.
        QTest::newRow("million hours in 1 MiB, 3 GiB free")
            << (qint64(1) << 20) << millionHours << 2 << 3 * gib << 3 * gib - (256 << 20) << "less than 256 MB free";
    }
    void mediaOutputBound()
    {
        QFETCH(qint64, inputBytes);
        QFETCH(double, seconds);
        QFETCH(int, channels);
        QFETCH(qint64, available);
        QFETCH(qint64, bytes);
        QFETCH(QString, says);

        // Sound is passed only when channels are declared; NaN passes through as an unknown
        // length.
        std::optional<MediaAccess::SoundExtent> sound;
        if (channels > 0)
            sound = MediaAccess::SoundExtent{seconds, 44100, channels};
        // -1 in the table stands for unknown free space and becomes nullopt.
        const MediaOutputBound bound(inputBytes, sound,
                                     available < 0 ? std::nullopt : std::optional<quint64>(quint64(available)));
        QCOMPARE(bound.bytes(), bytes);
        QVERIFY2(bound.stoppedText().contains(says), qPrintable(bound.stoppedText()));
        // The message gives the bound in whole MB, so 1 GiB reads "1024 MB".
        QVERIFY(bound.stoppedText().contains(QString::number(bytes >> 20) + " MB"));
    }
};

// No GUI is needed, so a core application runs the tests.
QTEST_GUILESS_MAIN(TestRunnerCommands)
#include "tst_runnercommands.moc"
