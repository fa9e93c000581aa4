#include "core/ToolResultMapping.h"

#include "core/process/CommandRunner.h"
#include "core/ConversionFailure.h"
#include "core/EngineMemoryBounds.h"
#include "core/EngineTool.h"

#include <csignal>

namespace {

// What the engines print when an allocation fails: the C library's ENOMEM
// text (ffmpeg, unar), C++'s exception, ImageMagick's pixel cache and
// allocator, the Haskell runtime (pandoc), Perl.
const QStringList &exhaustionTexts()
{
    static const QStringList texts = {
        QStringLiteral("Cannot allocate memory"),     QStringLiteral("std::bad_alloc"),
        QStringLiteral("memory allocation failed"),   QStringLiteral("cache resources exhausted"),
        QStringLiteral("unable to extend cache"),     QStringLiteral("out of memory"),
    };
    return texts;
}

// Every tool runs under a memory bound. One that reaches it says so in the
// words above; ImageMagick, bounded in address space, may instead be aborted
// without a word when a thread cannot get its stack or arena.
bool ranOutOfMemory(const QString &toolID, const CommandResult &result)
{
    if (result.exitCode == 128 + SIGABRT
        && EngineMemoryBounds::forTool(toolID).kind == MemoryBound::Kind::addressSpace)
        return true;
    const QString &said = result.error.isEmpty() ? result.output : result.error;
    for (const QStringView line : QStringView(said).split(QLatin1Char('\n'))) {
        for (const QString &text : exhaustionTexts())
            if (line.contains(text, Qt::CaseInsensitive))
                return true;
        // ImageMagick goes on after its first error and then often fails to
        // allocate an image it never read: that first error is the cause.
        if (line.contains(QLatin1String("@ error/")))
            return false;
    }
    return false;
}

} // namespace

namespace ToolResultMapping {

void check(const QString &toolID, const CommandResult &result)
{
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
    throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, describe(result));
}

QString missingToolHint()
{
    return QStringLiteral("Install it from Engine Setup or set its path in Preferences.");
}

} // namespace ToolResultMapping
