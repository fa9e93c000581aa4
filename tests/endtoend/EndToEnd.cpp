/*
 * Supplies the shared machinery of the end-to-end tests: it asks ConversionEngine which tools
 * work, plans each hop of a route to find the tools it needs, checks that this machine's pandoc
 * has the readers and writers a hop names, runs external programs with a timeout, and runs batches
 * of conversions on thread pools. workingTools() is computed once and feeds routeTools, routeRuns,
 * engineLimit and runAll, so every planning call sees the same tool set. runAll sends each job
 * through ConversionEngine::convert, and outputProblem then checks the result by existence, size,
 * suffix and leading bytes. Pictures must also decode, PDFs must report pages through pdfinfo, and
 * audio and video go through ffprobe. While the workers run, the calling thread pumps events and
 * cancels jobs that run too long.
 */
#include "EndToEnd.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/FormatSets.h"
#include "platform/images/ImageCodecs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <stop_token>

namespace EndToEnd {

const QSet<QString> &workingTools()
{
    // Function-local static: ConversionEngine::workingToolIDs({}) runs on the first call only, and
    // every later caller gets a reference to the same set.
    static const QSet<QString> tools = ConversionEngine::workingToolIDs({});
    return tools;
}

QStringList routeTools(const Conversion &conversion)
{
    QStringList tools;
    // Each adjacent pair of route extensions is one hop, so a route of n formats has n-1 hops. A
    // route of fewer than two formats runs no iteration and yields an empty list.
    for (qsizetype i = 0; i + 1 < conversion.route.size(); ++i) {
        const auto plan = ConversionEngine::plan(conversion.route[i], conversion.route[i + 1], workingTools());
        // A hop that does not plan adds nothing here, whereas routeRuns rejects the whole route
        // for it.
        if (!plan)
            continue;
        // The linear contains() check keeps first-seen order and drops repeats: hops needing
        // [pandoc] and then [pandoc, soffice] give [pandoc, soffice].
        for (const StepToolRequirement &requirement : plan->requirements())
            if (!tools.contains(requirement.toolID))
                tools.append(requirement.toolID);
    }
    return tools;
}

bool routeRuns(const Conversion &conversion)
{
    for (qsizetype i = 0; i + 1 < conversion.route.size(); ++i) {
        const auto plan = ConversionEngine::plan(conversion.route[i], conversion.route[i + 1], workingTools());
        if (!plan)
            return false;
        // Each required tool is checked against the working set again, even though the plan was
        // made from that same set.
        for (const StepToolRequirement &requirement : plan->requirements())
            if (!workingTools().contains(requirement.toolID))
                return false;
    }
    // Reached only when every hop planned. The size test makes a route of zero or one format
    // false, even though the loop never rejected anything.
    return conversion.route.size() >= 2;
}

namespace {

QString toolPath(const QString &toolID)
{
    // An unresolved tool gives an empty string, which pandocList treats as no pandoc and answers
    // with an empty set.
    return ConversionEngine::resolvedToolPath(toolID, {}).value_or(QString());
}

QSet<QString> pandocList(const QString &option)
{
    QSet<QString> names;
    const QString pandoc = toolPath(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        return names;
    // Output is split into lines, and each non-blank trimmed line is kept as one format name.
    for (const QByteArray &line : runProgram(pandoc, {option}).output.split('\n'))
        if (!line.trimmed().isEmpty())
            names.insert(QString::fromUtf8(line.trimmed()));
    return names;
}

// Returns the first reason this machine's pandoc cannot perform the hop, or empty. A hop that does
// not plan, or whose runner is neither a chain nor pandoc, reports nothing.
QString hopLimit(const QString &from, const QString &to)
{
    const auto plan = ConversionEngine::plan(from, to, workingTools());
    if (!plan)
        return {};
    const StepRunner &runner = plan->runner();
    // A chain runner lists its own intermediate extensions. Each consecutive pair is checked again
    // through hopLimit, recursively, and the first non-empty limit wins.
    if (runner.kind == StepRunner::Kind::chain) {
        for (qsizetype i = 0; i + 1 < runner.extensions.size(); ++i) {
            const QString limit = hopLimit(runner.extensions[i], runner.extensions[i + 1]);
            if (!limit.isEmpty())
                return limit;
        }
        return {};
    }
    if (runner.kind == StepRunner::Kind::pandoc) {
        // Static locals, so pandoc is asked for its format lists only once per process, on the
        // first pandoc hop that reaches here.
        static const QSet<QString> readers = pandocList(QStringLiteral("--list-input-formats"));
        static const QSet<QString> writers = pandocList(QStringLiteral("--list-output-formats"));
        // Tab-separated values reach pandoc as CSV.
        QString reader = FormatSets::pandocReaders().value(from);
        if (reader == QLatin1String("tsv"))
            reader = QStringLiteral("csv");
        const QString writer = FormatSets::pandocWriters().value(to);
        // An extension with no pandoc name in FormatSets is not checked. Only a named reader or
        // writer that is missing from pandoc's list gives a limit, e.g. a missing docx reader
        // gives "pandoc here has no docx reader".
        if (!reader.isEmpty() && !readers.contains(reader))
            return QStringLiteral("pandoc here has no %1 reader").arg(reader);
        if (!writer.isEmpty() && !writers.contains(writer))
            return QStringLiteral("pandoc here has no %1 writer").arg(writer);
    }
    return {};
}

} // namespace

QString engineLimit(const Conversion &conversion)
{
    // Walks the hops in route order and returns the first limit found. A route of fewer than two
    // formats yields empty.
    for (qsizetype i = 0; i + 1 < conversion.route.size(); ++i) {
        const QString limit = hopLimit(conversion.route[i], conversion.route[i + 1]);
        if (!limit.isEmpty())
            return limit;
    }
    return {};
}

ProgramResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is the null device, so a program that reads input sees end of file at once
    // instead of waiting until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ProgramResult result;
    // False both on timeout (default 120000 ms) and when the program never started. In either case
    // exitCode stays -1 and the output says "did not finish", so callers that test for zero see a
    // failure. A killed process is then waited for without a limit.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = "did not finish: " + program.toUtf8();
        return result;
    }
    // A crash counts as -1 whatever code the process left, so only a normal exit can report zero.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

namespace {

// Rethrows the captured exception to reach its type. The catch clauses are tried in order, so the
// first type that matches supplies the text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ConversionFailure &failure) {
        return failure.errorDescription();
    } catch (const PlatformError &error) {
        return error.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool startsWith(const QByteArray &head, const char *magic, int size, int offset = 0)
{
    // Compares `size` bytes starting at `offset`. A head shorter than offset + size simply fails;
    // the WEBP check, for example, needs at least 12 bytes.
    return head.size() >= offset + size && head.mid(offset, size) == QByteArray(magic, size);
}

// Formats ffprobe reads; their outputs are checked for a stream of the kind
// the target promises.
QString probeProblem(const QString &path, const QString &extension)
{
    // Values only, without section wrappers or keys: one codec_type line per stream, then the
    // format duration, which is read below as the last line.
    const ProgramResult probe = runProgram(QStringLiteral("ffprobe"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_type:format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), path});
    // When ffprobe fails, the message keeps only the last 200 bytes of its merged output.
    if (probe.exitCode != 0)
        return QStringLiteral("ffprobe cannot read it: ") + QString::fromUtf8(probe.output.trimmed().right(200));
    // Membership in the video set decides which stream kind is wanted, but "ra" is always checked
    // for an audio stream.
    const bool wantsVideo = FormatSets::video().contains(extension) && extension != QLatin1String("ra");
    const QString kind = wantsVideo ? QStringLiteral("video") : QStringLiteral("audio");
    const QList<QByteArray> lines = probe.output.trimmed().split('\n');
    // The kind must appear as a whole line, e.g. the output "video\naudio\n1.000000" satisfies
    // both kinds.
    if (!lines.contains(kind.toUtf8()))
        return QStringLiteral("no %1 stream (%2)").arg(kind, QString::fromUtf8(probe.output.simplified()));
    // The fixtures last a second; a still picture (GIF of one frame) aside,
    // an output much shorter has lost part of it.
    bool ok = false;
    // A last line that is not a number, such as "N/A", leaves ok false, and the length check is
    // skipped. A value of 0.04 gives "only 0.04 s long" for any extension except gif.
    const double duration = lines.last().toDouble(&ok);
    if (ok && extension != QLatin1String("gif") && duration < 0.5)
        return QStringLiteral("only %1 s long").arg(duration);
    return {};
}

} // namespace

QString outputProblem(const QString &path, const QString &extension)
{
    // Checks run from cheapest to costliest: existence, kind, size and name, then the leading
    // bytes, then decoding or an external reader.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no output at ") + path;
    if (info.isDir())
        return QStringLiteral("output is a folder");
    if (info.size() == 0)
        return QStringLiteral("empty output");
    // The suffix is compared in lower case, and ConversionEngine::sameFormat also accepts a
    // different suffix that it treats as the same format.
    if (info.suffix().toLower() != extension && !ConversionEngine::sameFormat(info.suffix().toLower(), extension))
        return QStringLiteral("output named ") + info.fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("output unreadable");
    // Only the first 4096 bytes are read, so every magic check, and the text checks for fodt, html
    // and eml, look only within this head.
    const QByteArray head = file.read(4096);
    const QString e = extension;
    const auto is = [&](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (e == QLatin1String(name))
                return true;
        return false;
    };
    // Starts true, so any extension not listed below (md, txt, csv and the like) passes on
    // existence, size and name alone. Audio and video return from the ffprobe branch without
    // reaching the checks after it.
    bool ok = true;
    if (is({"pdf"}))
        ok = head.startsWith("%PDF");
    else if (is({"png"}))
        ok = startsWith(head, "\x89PNG", 4);
    else if (is({"jpg", "jpeg"}))
        ok = startsWith(head, "\xFF\xD8\xFF", 3);
    else if (is({"gif"}))
        ok = head.startsWith("GIF8");
    else if (is({"bmp"}))
        ok = head.startsWith("BM");
    else if (is({"tif", "tiff"}))
        ok = startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4);
    else if (is({"webp"}))
        ok = head.startsWith("RIFF") && startsWith(head, "WEBP", 4, 8);
    else if (is({"heic", "avif"}))
        ok = startsWith(head, "ftyp", 4, 4);
    else if (is({"ico"}))
        ok = startsWith(head, "\0\0\1\0", 4);
    else if (is({"icns"}))
        ok = head.startsWith("icns");
    else if (is({"psd"}))
        ok = head.startsWith("8BPS");
    else if (is({"pcx"}))
        ok = head.at(0) == '\x0A';
    else if (is({"eps"}))
        ok = head.startsWith("%!PS") || startsWith(head, "\xC5\xD0\xD3\xC6", 4);
    else if (is({"docx", "docm", "dotx", "xlsx", "xlsm", "pptx", "pptm", "ppsx", "odt", "ods", "odp", "ott", "ots",
                 "otp", "epub", "cbz"}))
        ok = startsWith(head, "PK\3\4", 4);
    else if (is({"doc", "xls", "ppt", "pps"}))
        ok = startsWith(head, "\xD0\xCF\x11\xE0", 4);
    else if (is({"rtf"}))
        ok = head.startsWith("{\\rtf");
    else if (is({"fodt", "fods", "fodp"}))
        ok = head.contains("<?xml") && head.contains("office:document");
    else if (is({"html", "htm"}))
        ok = head.contains('<');
    else if (is({"cbt"}))
        ok = startsWith(head, "ustar", 5, 257);
    else if (is({"eml"}))
        ok = head.contains(':');
    else if (is({"sd2"}))
        ok = info.size() % 2 == 0;  // 16-bit samples without a header
    else if (FormatSets::audio().contains(e) || FormatSets::video().contains(e) || is({"aif"}))
        return probeProblem(path, e);
    // The message shows the extension in upper case and the first 16 bytes in hex.
    if (!ok)
        return QStringLiteral("does not look like %1: %2").arg(e.toUpper(), QString::fromLatin1(head.left(16).toHex()));
    // Pictures decode, PDF files have pages.
    if (is({"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic", "avif", "ico", "icns", "psd", "tga"})) {
        QString error;
        // tga has no leading-byte check above but still has to decode here. readImage fills
        // `error` with the reason it gives.
        if (ImageCodecs::readImage(path, &error).isNull())
            return QStringLiteral("the picture does not decode: ") + error;
    } else if (is({"pdf"})) {
        const ProgramResult info = runProgram(QStringLiteral("pdfinfo"), {path});
        // The page count must start with a nonzero digit, so "Pages: 0" fails just as an
        // unreadable PDF does.
        static const QRegularExpression pages(QStringLiteral("Pages:\\s+([1-9][0-9]*)"));
        if (info.exitCode != 0 || !pages.match(QString::fromUtf8(info.output)).hasMatch())
            return QStringLiteral("pdfinfo finds no pages: ") + QString::fromUtf8(info.output.trimmed().right(200));
    }
    return {};
}

bool isTextLike(const QString &extension)
{
    static const QSet<QString> text = {
        "txt", "md", "markdown", "html", "htm", "rst", "org", "textile", "mediawiki", "dokuwiki", "muse",
        "asciidoc", "csv", "tsv", "man", "ms", "texinfo", "tei", "docbook", "jats", "icml", "xwiki",
        "zimwiki", "mmd", "ipynb", "eml", "rtf", "fodt", "fods", "fodp"};
    // Exact, case-sensitive membership, so "TXT" is not text-like.
    return text.contains(extension);
}

QList<Outcome> runAll(const QList<Job> &jobs, int workers, int jobSeconds)
{
    // A copy taken before any thread starts. Every job reads it through its by-reference capture.
    const QSet<QString> tools = workingTools();
    QList<Outcome> outcomes(jobs.size());
    std::vector<std::stop_source> stops(jobs.size());
    // Per-job state shared with the watch loop: 0 before the job starts, its start time in ms
    // while it runs, and -1 once it is done. Being atomic lets the main thread read it while
    // workers write.
    auto started = std::make_unique<std::atomic<qint64>[]>(jobs.size());
    for (qsizetype i = 0; i < jobs.size(); ++i)
        started[i] = 0;

    // LibreOffice runs one at a time in a process: jobs that need it take a
    // lane of their own, so none of them waits for another while its time runs.
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    QThreadPool officeLane;
    officeLane.setMaxThreadCount(1);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // routeTools plans the route again here. Any job whose route needs soffice on any hop is
        // queued on the single-thread lane.
        QThreadPool &lane = routeTools(jobs[i].conversion).contains(QStringLiteral("soffice")) ? officeLane : pool;
        // Captures jobs, outcomes, stops, started and tools by reference. They stay valid because
        // runAll does not return until both pools have finished.
        lane.start([&, i] {
            const Job &job = jobs[i];
            // Stamped when the job actually starts on a thread, so time spent queued behind other
            // jobs does not count toward jobSeconds.
            started[i] = QDateTime::currentMSecsSinceEpoch();
            Outcome &outcome = outcomes[i];
            QDir().mkpath(job.outputFolder);
            // Each job collects its own log lines. Only the last three are ever reported, and only
            // alongside a problem.
            auto lines = std::make_shared<QStringList>();
            try {
                outcome.output = ConversionEngine::convert(
                    job.input, job.conversion, job.outputFolder, tools, {},
                    [lines](const QString &line) { lines->append(line); }, [](double) {}, stops[i].get_token());
                outcome.problem = outputProblem(outcome.output, job.conversion.target);
                // The whole output is read and lower-cased before the search, so marker "sweep"
                // matches "Sweep fixture". An output that cannot be opened is not reported here.
                if (outcome.problem.isEmpty() && !job.marker.isEmpty()) {
                    QFile file(outcome.output);
                    if (file.open(QIODevice::ReadOnly) && !file.readAll().toLower().contains(job.marker))
                        outcome.problem = QStringLiteral("the text \"%1\" is missing from the output")
                                              .arg(QString::fromUtf8(job.marker));
                }
            } catch (...) {
                // Any exception, including one raised after cancellation, becomes the problem
                // text, and outcome.output stays empty.
                outcome.problem = describe(std::current_exception());
            }
            // Marks the job finished before the log is appended, so the watch loop stops
            // considering it for cancellation.
            started[i] = -1;
            if (!outcome.problem.isEmpty() && !lines->isEmpty())
                outcome.problem += QStringLiteral(" [log: ") + lines->mid(qMax(0, int(lines->size()) - 3)).join(QStringLiteral(" | ")) + QLatin1Char(']');
        });
    }
    // Log lines, progress and document layout are delivered on this thread.
    while (!(pool.waitForDone(10) && officeLane.waitForDone(10))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            const qint64 since = started[i];
            // `since > 0` skips jobs that have not started (0) or have finished (-1). With the
            // default 600 s the limit is 600000 ms. request_stop only asks; the job ends when the
            // engine acts on its token.
            if (since > 0 && now - since > jobSeconds * 1000LL)
                stops[i].request_stop();
        }
    }
    // Delivers any events queued after the loop's last pass, before the outcomes are handed back.
    QCoreApplication::processEvents();
    return outcomes;
}

} // namespace EndToEnd
