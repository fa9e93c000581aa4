#include "core/ToolResultMapping.h"

#include "core/process/CommandRunner.h"
#include "core/ConversionFailure.h"
#include "core/EngineMemoryBounds.h"
#include "core/EngineTool.h"

#include <QRegularExpression>
#include <QSet>

#include <csignal>

namespace {

// What the engines print when an allocation fails: the C library's ENOMEM
// text (ffmpeg, unar), C++'s exception, ImageMagick's pixel cache and
// allocator, the Haskell runtime (pandoc), Perl, the Objective-C runtime of
// unar and lsar.
const QStringList &exhaustionTexts()
{
    static const QStringList texts = {
        QStringLiteral("Cannot allocate memory"),     QStringLiteral("std::bad_alloc"),
        QStringLiteral("memory allocation failed"),   QStringLiteral("cache resources exhausted"),
        QStringLiteral("unable to extend cache"),     QStringLiteral("out of memory"),
        QStringLiteral("virtual memory exhausted"),
    };
    return texts;
}

bool speaksOfExhaustion(QStringView line)
{
    for (const QString &text : exhaustionTexts())
        if (line.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList saidLines(const CommandResult &result)
{
    const QString &said = result.error.isEmpty() ? result.output : result.error;
    QStringList lines;
    for (const QStringView line : QStringView(said).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed().toString());
    return lines;
}

// A line of the report ImageMagick gives when it ends, tagged with its
// severity ("… @ error/coder.c/…"); the other lines are the exceptions it
// echoed the moment they were raised (and an assertion that aborted it
// before its report).
bool isReportLine(const QString &line)
{
    return line.contains(QLatin1String(" @ error/")) || line.contains(QLatin1String(" @ warning/"))
        || line.contains(QLatin1String(" @ fatal/"));
}

// The function that raised an echoed exception, which the echo names at its
// end ("… `a.png' [MagickPNGWarningHandler]").
const QRegularExpression &raiserTag()
{
    static const QRegularExpression tag(QStringLiteral(R"( \[([A-Za-z_][A-Za-z0-9_]*)\]$)"));
    return tag;
}

// An echoed exception without the name of the function that raised it.
QStringView withoutRaiser(const QString &line)
{
    const QRegularExpressionMatch match = raiserTag().match(line);
    return match.hasMatch() ? QStringView(line).left(match.capturedStart(0)) : QStringView(line);
}

// Raised by a decoder's warning handler (libpng's, libjpeg's, libtiff's):
// ImageMagick 6 as Debian builds it leaves such warnings out of its report.
bool raisedAsWarning(const QString &line)
{
    const QRegularExpressionMatch match = raiserTag().match(line);
    return match.hasMatch() && match.capturedView(1).contains(QLatin1String("Warning"));
}

// The echoed exceptions that are warnings: by the handler that raised them,
// or because the report calls them so. What the report calls warnings is
// matched on the text before the tag, also without the names the report
// puts first ("convert: …"). One pass, as a file may raise thousands.
QList<bool> imageMagickWarnings(const QStringList &lines)
{
    QSet<QStringView> warned;
    for (const QString &line : lines) {
        const qsizetype tag = line.indexOf(QLatin1String(" @ warning/"));
        if (tag < 0)
            continue;
        const QStringView head = QStringView(line).left(tag);
        warned.insert(head);
        qsizetype at = head.indexOf(QLatin1String(": "));
        for (int names = 0; at >= 0 && names < 3; ++names, at = head.indexOf(QLatin1String(": "), at + 2))
            warned.insert(head.mid(at + 2));
    }
    QList<bool> warnings;
    warnings.reserve(lines.size());
    for (const QString &line : lines)
        warnings.append(isReportLine(line) ? line.contains(QLatin1String(" @ warning/"))
                                           : raisedAsWarning(line) || warned.contains(withoutRaiser(line)));
    return warnings;
}

// Where, in what ImageMagick said (non-empty lines, trimmed), the line that
// names the cause of its failure is. The exceptions it echoed come in the
// order they were raised, the report may replace one with what followed from
// it: the cause is the first echoed exception that is not a warning, else the
// first error of its report. The lines after it follow from it.
qsizetype imageMagickCause(const QStringList &lines, const QList<bool> &warnings)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!isReportLine(lines[i]) && !warnings[i])
            return i;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1String(" @ error/")) || lines[i].contains(QLatin1String(" @ fatal/")))
            return i;
    return 0;
}

qsizetype imageMagickCause(const QStringList &lines)
{
    return imageMagickCause(lines, imageMagickWarnings(lines));
}

// The names a tool's own program puts before what it says ("convert-im6.q16: ",
// "magick: ", "sips: "): the row already names the tool.
QRegularExpression programName(const QString &toolID)
{
    if (toolID == QLatin1String("magick"))
        return QRegularExpression(
            QStringLiteral(R"(^(?:magick|convert|mogrify|identify)(?:-im[67])?(?:\.q(?:8|16|32)(?:hdri)?)?: )"));
    if (toolID == QLatin1String("tar"))
        return QRegularExpression(QStringLiteral(R"(^(?:bsd)?tar: )"));
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(toolID) + QStringLiteral(R"((?:\.bin)?: )"));
}

// What a failed run said, each line without its program's own name.
CommandResult withoutProgramNames(const QString &toolID, CommandResult result)
{
    const QRegularExpression name = programName(toolID);
    for (QString *said : {&result.error, &result.output}) {
        QStringList lines = said->split(QLatin1Char('\n'));
        for (QString &line : lines) {
            const QRegularExpressionMatch match = name.match(line);
            if (match.hasMatch())
                line.remove(0, match.capturedEnd(0));
        }
        *said = lines.join(QLatin1Char('\n'));
    }
    return result;
}

// The cause line and up to five different lines of its kind (echoed or
// reported) after it, warnings left out, at most 700 characters: lines after
// the cause go first, then the end of the cause line itself. Echoed lines
// lose the name of the function that raised them.
QString imageMagickDetail(const CommandResult &result)
{
    const QStringList lines = saidLines(result);
    if (lines.isEmpty())
        return CommandRunner::summarize(result, 6);
    constexpr qsizetype maximum = 700;
    const QList<bool> warnings = imageMagickWarnings(lines);
    const qsizetype cause = imageMagickCause(lines, warnings);
    QStringList kept;
    for (qsizetype i = cause; i < lines.size() && kept.size() < 6; ++i) {
        if (isReportLine(lines[i]) != isReportLine(lines[cause]) || (i != cause && warnings[i]))
            continue;
        const QString line = withoutRaiser(lines[i]).toString();
        if (!kept.contains(line))
            kept.append(line);
    }
    QString joined = kept.join(QLatin1Char('\n'));
    while (kept.size() > 1 && joined.size() > maximum) {
        kept.removeLast();
        joined = kept.join(QLatin1Char('\n'));
    }
    return CommandRunner::headOf(joined, maximum);
}

bool isImageMagick(const QString &toolID)
{
    return toolID == QLatin1String("magick");
}

// ImageMagick quotes a name `thus'; the messages around it quote “thus”.
// The quote ends where a word does, so that a name may hold an apostrophe.
QString withPlainQuotes(const QString &detail)
{
    static const QRegularExpression quoted(QStringLiteral("`([^`\\n]*?)'(?=[\\s.,;:)\\]]|$)"),
                                           QRegularExpression::MultilineOption);
    return QString(detail).replace(quoted, QStringLiteral("“\\1”"));
}

// Our own command-line programs standing in for the macOS tools: each says
// in one line of its own why it failed, in words the user reads as they are.
bool isOwnStandIn(const QString &toolID)
{
    static const QSet<QString> ids = {QStringLiteral("sips"), QStringLiteral("afconvert"), QStringLiteral("avconvert"),
                                      QStringLiteral("textutil"), QStringLiteral("iconutil")};
    return ids.contains(toolID);
}

bool isLibreOffice(const QString &toolID)
{
    return toolID == QLatin1String("soffice");
}

// The warning of LibreOffice's Java launcher, which precedes every run.
bool isJavaLauncherWarning(QStringView line)
{
    return line.startsWith(QLatin1String("Warning: failed to launch javaldx"));
}

// LibreOffice names its own crashes ("Fatal exception: Signal 11") unless it
// cannot allocate even for that: stopped by its bound on written memory it
// dies by a signal having said nothing but its launcher's warning.
bool libreOfficeDiedSilently(const CommandResult &result)
{
    const int signal = result.exitCode - 128;
    if (signal != SIGSEGV && signal != SIGABRT && signal != SIGBUS)
        return false;
    for (const QString *said : {&result.error, &result.output})
        for (const QStringView line : QStringView(*said).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty() && !isJavaLauncherWarning(line.trimmed()))
                return false;
    return true;
}

// Every tool runs under a memory bound. One that reaches it says so in the
// words above. ImageMagick goes on after its first error and then often fails
// to allocate an image it never read, or aborts on an assertion: only its
// first complaint tells whether the bound stopped it. Bounded in address
// space, it may also be aborted without a word when a thread cannot get its
// stack or arena.
bool ranOutOfMemory(const QString &toolID, const CommandResult &result)
{
    const QStringList lines = saidLines(result);
    if (isImageMagick(toolID)) {
        if (lines.isEmpty())
            return result.exitCode == 128 + SIGABRT
                && EngineMemoryBounds::forTool(toolID).kind == MemoryBound::Kind::addressSpace;
        return speaksOfExhaustion(lines.at(imageMagickCause(lines)));
    }
    if (isLibreOffice(toolID) && libreOfficeDiedSilently(result))
        return true;
    for (const QString &line : lines)
        if (speaksOfExhaustion(line))
            return true;
    return false;
}

} // namespace

namespace ToolResultMapping {

void check(const QString &toolID, const CommandResult &result)
{
    if (isImageMagick(toolID))
        check(toolID, result, [](const CommandResult &failed) { return withPlainQuotes(imageMagickDetail(failed)); });
    else
        check(toolID, result, [](const CommandResult &failed) { return CommandRunner::summarize(failed, 6); });
}

void check(const QString &toolID, const CommandResult &result,
           const std::function<QString(const CommandResult &)> &describe)
{
    if (result.timedOut)
        throw ConversionFailure::timedOut(EngineTool::lookup(toolID).name);
    if (result.exitCode == 0)
        return;
    // The macOS loader's words, and the Linux loader's.
    if (result.error.contains(QLatin1String("Library not loaded")) || result.error.contains(QLatin1String("dyld["))
        || result.error.contains(QLatin1String("error while loading shared libraries")))
        throw ConversionFailure::brokenTool(toolID, CommandRunner::startupProblem(result));
    if (ranOutOfMemory(toolID, result))
        throw ConversionFailure::outOfMemory(EngineTool::lookup(toolID).name);
    const CommandResult said = withoutProgramNames(toolID, result);
    // A stand-in's line is the reason itself; the macOS tool it stands in
    // for is no name the user knows.
    if (isOwnStandIn(toolID) && !saidLines(said).isEmpty())
        throw ConversionFailure::commandFailed(QString(), describe(said));
    throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, describe(said));
}

CommandResult withUserNames(CommandResult result, const std::function<QString(const QString &)> &userNames)
{
    if (result.exitCode != 0 && userNames) {
        result.error = userNames(result.error);
        result.output = userNames(result.output);
    }
    return result;
}

std::optional<QString> damageWarning(const QString &toolID, const CommandResult &result)
{
    if (!isImageMagick(toolID))
        return std::nullopt;
    // Texts of missing or undecodable picture data only: libjpeg also says
    // "Corrupt JPEG data" of a few stray bytes between segments, which
    // leave the picture whole.
    static const QRegularExpression damage(
        QStringLiteral("premature end|truncat|not enough image data|insufficient image data|unexpected end"
                       "|bad huffman code|bad arithmetic code|found marker 0x[0-9a-f]+ instead of RST|corrupt image"),
        QRegularExpression::CaseInsensitiveOption);
    // The file's name in quotes and the report's tag at the end of a line.
    static const QRegularExpression tail(QStringLiteral(R"((?: `[^`]*')?(?: @ \w+/\S*)?$)"));
    const QStringList lines = saidLines(withoutProgramNames(toolID, result));
    const QList<bool> warnings = imageMagickWarnings(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!warnings[i])
            continue;
        QString text = withoutRaiser(lines[i]).toString();
        text.remove(tail);
        if (text.contains(damage))
            return text.trimmed();
    }
    return std::nullopt;
}

QString missingToolHint()
{
    return QStringLiteral("Install it from Engine Setup or set its path in Preferences.");
}

} // namespace ToolResultMapping
