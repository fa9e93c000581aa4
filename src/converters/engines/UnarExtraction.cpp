/*
 * Runs unar inside a sandbox, under a per-file size limit and a folder-size watch. The first
 * unpack makes a sandbox in a temporary folder that is removed when the call ends, then calls the
 * second. The second derives both limits from the budget and starts a thread that measures the
 * folder every 100 ms. It runs unar through /bin/sh with ulimit -f, then stops that thread and
 * decides whether the size was passed before it checks unar's result.
 */
#include "converters/engines/UnarExtraction.h"

#include "core/EngineMemoryBounds.h"
#include "core/Errors.h"
#include "core/FolderTree.h"
#include "core/TemporaryItems.h"
#include "core/ToolResultMapping.h"
#include "core/process/CommandRunner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace UnarExtraction {

namespace {

// What unar may write beyond an entry's declared size before the archive
// counts as damaged: a resource fork it stores as an AppleDouble file gains a
// header.
constexpr quint64 overheadPerEntry = 4096;

// How often the folder is measured while unar writes.
constexpr std::chrono::milliseconds measureEvery(100);

} // namespace

void unpack(const QString &unar, const QString &archive, const QString &folder, qsizetype entries,
            const ArchiveSafety::Budget &budget, std::stop_token stopToken,
            const std::function<QString(const QString &)> &userNames)
{
    TemporaryItems cleanup;
    EngineSandbox sandbox(cleanup.newFolder());
    unpack(sandbox, unar, archive, folder, entries, budget, stopToken, userNames);
}

void unpack(EngineSandbox &sandbox, const QString &unar, const QString &archive, const QString &folder,
            qsizetype entries, const ArchiveSafety::Budget &budget, std::stop_token stopToken,
            const std::function<QString(const QString &)> &userNames)
{
    const bool allDeclared = budget.largest.has_value();
    // An archive listed with 0 entries still gets one entry's allowance; with 10 entries the
    // overhead is 40960 bytes.
    const quint64 overhead = overheadPerEntry * quint64(std::max<qsizetype>(entries, 1));
    // With a declared largest entry of 1,000,000 bytes and a limit of 10,000,000, each file may
    // reach 1,004,096 bytes. Without declared sizes, the limit alone applies.
    const quint64 perFile = allDeclared ? std::min(*budget.largest + overheadPerEntry, budget.limit) : budget.limit;
    const quint64 total = allDeclared ? std::min(budget.declared + overhead, budget.limit) : budget.limit;
    // The failure names a lie about size when the declared size plus overhead stayed under the
    // limit. Otherwise the limit itself was what got passed.
    auto failure = [&] {
        return allDeclared && budget.declared + overhead < budget.limit
            ? ArchiveSafety::holdsMoreThanDeclared(archive, {}, budget.declared)
            : budget.overLimit(archive);
    };

    const QByteArray nativeFolder = QFile::encodeName(folder);
    std::stop_source stopUnar;
    // The caller's stop is relayed into stopUnar, which the watcher also triggers, so the single
    // token given to the runner answers to both.
    const std::stop_callback forwardStop(stopToken, [&stopUnar] { stopUnar.request_stop(); });
    std::atomic<bool> overflowed = false;
    std::jthread watch([&](std::stop_token done) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        while (!done.stop_requested()) {
            // The predicate is always false, so the wait ends only after 100 ms or as soon as the
            // thread is asked to stop.
            wake.wait_for(guard, done, measureEvery, [] { return false; });
            if (!done.stop_requested() && FolderTree::fileBytes(nativeFolder) > total) {
                overflowed = true;
                stopUnar.request_stop();
                return;
            }
        }
    });

    // The shell sets the limit and becomes the sandbox that runs unar
    // (unar itself where there is no sandbox); every path stays a positional
    // parameter.
    sandbox.addInput(archive);
    sandbox.addWritableFolder(folder);
    sandbox.addOwnAccount();
    const EngineSandbox::Command command =
        sandbox.command(unar, {"-quiet", "-force-overwrite", "-output-directory", QFileInfo(folder).absoluteFilePath(),
                               QFileInfo(archive).absoluteFilePath()});
    // ulimit -f counts 512-byte blocks, rounded up: 1,004,096 bytes give 1962 blocks. "sh" becomes
    // $0, shift drops the limit, and exec "$@" runs the sandbox command, so no path is parsed by
    // the shell.
    const QStringList arguments = QStringList{"-c", "ulimit -f \"$1\" && shift && exec \"$@\"", "sh",
                                              QString::number((perFile + 511) / 512), command.program}
        + command.arguments;
    CommandResult result;
    try {
        result = CommandRunner::run(QStringLiteral("/bin/sh"), arguments, std::nullopt, {}, {}, stopUnar.get_token(),
                                    command.environment, EngineMemoryBounds::optionsFor(QStringLiteral("unar")));
    } catch (const CancellationError &) {
        // A stop caused by overflow is reported below as a size failure; a stop from the caller
        // goes on as a cancellation.
        if (!overflowed)
            throw;
    }
    // The watcher must be joined before leaving, because its lambda refers to this function's
    // locals.
    watch.request_stop();
    watch.join();
    // Exit code 128 + SIGXFSZ marks a write past the ulimit. The final measurement catches any
    // growth after the watcher's last poll.
    if (overflowed || result.exitCode == 128 + SIGXFSZ || FolderTree::fileBytes(nativeFolder) > total)
        throw failure();
    ToolResultMapping::check(QStringLiteral("unar"), ToolResultMapping::withUserNames(result, userNames));
}

} // namespace UnarExtraction
