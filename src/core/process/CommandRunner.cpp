/*
 * Runs external programs to their end and turns what they printed into short messages. run
 * resolves the name, starts a ChildProcess and blocks on a promise that the child's completion
 * fills from the waiter's thread, while a stop callback forwards any stop request to cancel() for
 * as long as the wait lasts. The text helpers cut output into trimmed lines and count length in
 * grapheme clusters, so a cut never splits a character as the user sees it; headOf, startupProblem
 * and summarize build on them.
 */
#include "core/process/CommandRunner.h"

#include "core/process/ChildEnvironment.h"
#include "core/process/ChildProcess.h"
#include "core/Errors.h"
#include "core/process/ProcessGroupRegistry.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <future>
#include <unistd.h>

namespace {

bool isExecutable(const QString &path)
{
    return access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// The breaks trimmedLines splits at: LF, CR, VT, FF, NEL (U+0085) and the Unicode line and
// paragraph separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Only spaces and tabs are stripped, from both ends; other white space, such as a no-break space,
// stays.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Lines split at every kind of line break, empty pieces dropped, each trimmed
// of spaces and tabs.
QStringList trimmedLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop runs to size() inclusive so the piece after the last break is taken too; a break
    // right after another (as in CR LF) leaves an empty piece, which the i > start test drops.
    // Example: "a \r\n\tb" gives "a" and "b". A piece of only spaces still yields an empty string.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        if (i > start)
            lines.append(trimSpacesAndTabs(text.mid(start, i - start)));
        start = i + 1;
    }
    return lines;
}

// Offsets of the grapheme-cluster boundaries of `text`, 0 and size() included.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    // Starting at 0 and ending at size() makes size() - 1 the number of clusters; an empty text
    // gives just {0}, a count of 0.
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position;
    while ((position = finder.toNextBoundary()) > 0)
        boundaries.append(position);
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

QString exitCodeText(const CommandResult &result)
{
    return QStringLiteral("exit code %1").arg(result.exitCode);
}

// "missing library <file name>" for a line of the dynamic loader about a
// library it could not find, else nothing.
std::optional<QString> missingLibrary(const QString &line)
{
    static const QString macLoader = QStringLiteral("Library not loaded");
    static const QString linuxLoader = QStringLiteral("error while loading shared libraries:");
    const QString prefix = QStringLiteral("missing library ");
    // On the macOS loader's line the name is what follows the last slash of the whole line, or the
    // whole line when it has none.
    if (line.contains(macLoader)) {
        const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
        return prefix + (slash < 0 ? line : line.mid(slash + 1));
    }
    const qsizetype at = line.indexOf(linuxLoader);
    if (at >= 0) {
        // "<program>: error while loading shared libraries: libX.so.N: cannot open ..."
        QString library = line.mid(at + linuxLoader.size());
        const qsizetype colon = library.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            library.truncate(colon);
        library = library.trimmed();
        const qsizetype slash = library.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            library = library.mid(slash + 1);
        return prefix + library;
    }
    return std::nullopt;
}

} // namespace

namespace CommandRunner {

CommandResult run(const QString &executable, const QStringList &arguments, std::optional<double> timeout,
                  LineCallback onStdoutLine, LineCallback onStderrLine, std::stop_token stopToken,
                  const ChildEnvironment &environment, const ChildOptions &options)
{
    // Resolved before anything else, so a missing program throws PlatformError before any child
    // exists.
    const QString path = resolveExecutable(executable);
    auto child = ChildProcess::create();
    // The promise sits behind a shared pointer because std::function needs a copyable callable and
    // a promise can only be moved.
    auto delivered = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> result = delivered->get_future();
    std::exception_ptr startError;
    {
        // Runs at once when the stop was already requested, before anything is spawned.
        std::stop_callback onStop(stopToken, [child] { child->cancel(); });
        // A start failure is held rather than thrown here, and leaves the block only after the
        // stop callback has been deregistered.
        try {
            child->start(path, arguments, environment, timeout, std::move(onStdoutLine), std::move(onStderrLine),
                         [delivered](CommandResult value) { delivered->set_value(std::move(value)); }, options);
        } catch (...) {
            startError = std::current_exception();
        }
        // Waiting inside the block keeps the stop callback registered for the whole run, so a stop
        // request at any moment reaches cancel().
        if (!startError)
            result.wait();
    }
    if (startError)
        std::rethrow_exception(startError);
    // Checked after the completion has arrived: a cancelled run throws even though the child
    // delivered a result.
    if (child->isCancelled())
        throw CancellationError();
    return result.get();
}

std::shared_ptr<DetachedChild> startDetached(const QString &executable, const QStringList &arguments,
                                             const QString &outputPath)
{
    return DetachedChild::start(resolveExecutable(executable), arguments, outputPath);
}

QString resolveExecutable(const QString &name)
{
    // A name with a slash, relative ones included, is only tested as a path; a bare name is tried
    // in each search directory of the user environment in order, and the first executable hit
    // wins.
    if (name.contains(QLatin1Char('/'))) {
        if (isExecutable(name))
            return name;
        throw PlatformError::posix(ENOENT);
    }
    for (const QString &directory : ChildEnvironment::searchDirectories(childEnvironment())) {
        const QString candidate = directory + QLatin1Char('/') + name;
        if (isExecutable(candidate))
            return candidate;
    }
    throw PlatformError::posix(ENOENT);
}

QString headOf(const QString &line, qsizetype limit)
{
    const QList<qsizetype> boundaries = graphemeBoundaries(line);
    if (boundaries.size() - 1 <= limit)
        return line;
    // The offset just after the first `limit` clusters; it lies inside the line, since the line
    // has more clusters than that.
    const qsizetype cut = boundaries.at(limit);
    qsizetype end = cut;
    // Example: "hello world foo" with limit 8 cuts at 'r', backs up to offset 6 after the space,
    // drops the space and gives "hello…".
    if (!line.at(cut).isSpace()) {
        // Back to the space before the word that the cut would split.
        while (end > 0 && !line.at(end - 1).isSpace())
            --end;
        if (end == 0)
            end = cut;  // one word: as much of it as fits
    }
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end) + QChar(0x2026);
}

QString startupProblem(const CommandResult &result)
{
    // Standard error comes first, so its lines win both passes; the first pass takes a loader line
    // about a missing library wherever it stands.
    const QStringList lines = trimmedLines(result.error + QLatin1Char('\n') + result.output);
    for (const QString &line : lines)
        if (auto library = missingLibrary(line))
            return *library;
    for (const QString &line : lines) {
        // Lines of only spaces or tabs are empty after trimming and are passed over.
        if (line.isEmpty())
            continue;
        return headOf(line, 160);
    }
    return result.timedOut ? QStringLiteral("did not answer in time") : exitCodeText(result);
}

QString summarize(const CommandResult &result, int limit)
{
    const QString &source = result.error.isEmpty() ? result.output : result.error;
    QStringList lines = trimmedLines(source);
    lines.removeIf([](const QString &line) { return line.isEmpty(); });
    if (lines.isEmpty())
        return exitCodeText(result);
    // A negative limit counts as 0.
    const qsizetype keep = std::min<qsizetype>(std::max(limit, 0), lines.size());
    lines = lines.mid(lines.size() - keep);
    // Too long: whole lines go first, then whole words of the one line left,
    // so that the tail never starts inside a word or a file name.
    constexpr qsizetype maximum = 700;
    QString joined = lines.join(QLatin1Char('\n'));
    // Leading lines go one at a time while the text is over the maximum, but the last line always
    // stays, however long.
    while (lines.size() > 1 && graphemeBoundaries(joined).size() - 1 > maximum) {
        lines.removeFirst();
        joined = lines.join(QLatin1Char('\n'));
    }
    const QList<qsizetype> boundaries = graphemeBoundaries(joined);
    const qsizetype count = boundaries.size() - 1;
    if (count <= maximum)
        return joined;
    // Keeps the last `maximum` clusters; 750 clusters give cut = boundaries[50]. White space
    // before the cut means the tail starts at a word; otherwise it moves past the next white
    // space, and a tail with none is one word, returned without the ellipsis.
    const qsizetype cut = boundaries.at(count - maximum);
    if (joined.at(cut - 1).isSpace())
        return QChar(0x2026) + joined.mid(cut);
    qsizetype start = cut;
    while (start < joined.size() && !joined.at(start).isSpace())
        ++start;
    if (start == joined.size())
        return joined.mid(cut);  // one word: its end is all that fits
    return QChar(0x2026) + joined.mid(start + 1);
}

const QHash<QString, QString> &childEnvironment()
{
    return ChildEnvironment::user().variables();
}

void terminateAllProcessGroups(double graceSeconds)
{
    ProcessGroupRegistry::shared().terminateAll(graceSeconds);
}

} // namespace CommandRunner
