#include "core/ConversionEngine.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/HopProgress.h"
#include "core/MainThread.h"
#include "core/OutputFiles.h"
#include "core/PrivateNames.h"
#include "core/StagingJournal.h"
#include "core/StepDispatch.h"
#include "core/TemporaryItems.h"
#include "core/UndecodableNames.h"
#include "platform/common/PseudoFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <sys/stat.h>

namespace ConversionEngine {

namespace {

bool itemExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A device or a pipe named like a document would be read without end or wait
// for ever, and a file of /proc or /sys holds Velmora's own state (its
// environment, say) rather than a document: only files stored on a disk (and
// document packages, which are folders) are converted. A link counts as what
// it points to.
void refuseSpecialFile(const QString &input)
{
    const QByteArray encoded = QFile::encodeName(input);
    const QString name = QFileInfo(QDir::cleanPath(input)).fileName();
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        if (const char *system = PseudoFileSystem::ofPath(encoded.constData()))
            throw PlatformError(QStringLiteral("“%1” was not converted: it lies on the system’s %2 file system, "
                                               "which holds no documents.")
                                    .arg(name, QLatin1String(system)));
        return;
    }
    const QString kind = S_ISFIFO(st.st_mode) ? QStringLiteral("a named pipe")
        : S_ISSOCK(st.st_mode)                ? QStringLiteral("a socket")
                                              : QStringLiteral("a device");
    throw PlatformError(QStringLiteral("“%1” was not converted: it is %2, not a file.").arg(name, kind));
}

// The last path component split at its last dot; a leading dot is part of the name.
QPair<QString, QString> splitName(const QString &path)
{
    // A document package (.rtfd) is a folder and may come with a trailing slash.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

void runChain(const QStringList &extensions, const QString &input, const QString &output, const StepContext &context)
{
    if (extensions.size() < 2)
        return;
    QString current = input;
    TemporaryItems temporaries;
    const qsizetype count = extensions.size() - 1;
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancellation();
        const QString &from = extensions[i];
        const QString &to = extensions[i + 1];
        const QString target = i != count - 1 ? temporaries.newFile(to) : output;
        context.logLine(QStringLiteral("  via ") + from.toUpper() + QStringLiteral(" -> ") + to.toUpper());
        runPlannedStep(from, to, current, target, context);
        if (!itemExists(target))
            throw ConversionFailure::missingOutput(target);
        current = target;
    }
}

// Moves the finished output from `staged` to `chosen`, or to the next free
// name when something has appeared there since the name was chosen.
QString moveIntoPlace(const QString &staged, const QString &chosen, const QString &input, const QString &target,
                      const QString &folder)
{
    QString candidate = chosen;
    while (!OutputFiles::moveWithoutReplacing(staged, candidate)) {
        const QString next = outputURL(input, target, folder);
        if (next == candidate)
            throw PlatformError(QStringLiteral("“%1” could not be moved into place.").arg(QFileInfo(candidate).fileName()));
        candidate = next;
    }
    return candidate;
}

// Runs one hop so that its log lines and its failure speak of the user's
// files, never of the staging file, temporary folders or links.
void runNamedStep(const QString &from, const QString &to, const QString &input, const QString &output,
                  StepContext context, const PrivateNames &names)
{
    if (context.log)
        context.log = [log = context.log, names](const QString &line) { log(names.apply(line)); };
    const auto rename = [&names](const QString &text) { return names.apply(text); };
    context.userNames = [names](const QString &text) { return names.forMessage(text); };
    try {
        runPlannedStep(from, to, input, output, context);
    } catch (const ConversionFailure &failure) {
        throw failure.renamed(rename);
    } catch (const PlatformError &error) {
        throw PlatformError(names.apply(error.message()), error.posixCode());
    }
}

} // namespace

QString outputURL(const QString &input, const QString &target, const QString &folder)
{
    const QString base = splitName(input).first;
    const QDir dir(folder);
    QString candidate = dir.filePath(OutputFiles::fittedName(folder, base, QStringLiteral("-converted.") + target));
    for (int n = 2; itemExists(candidate); ++n)
        candidate = dir.filePath(OutputFiles::fittedName(
            folder, base, QStringLiteral("-converted-") + QString::number(n) + QLatin1Char('.') + target));
    return candidate;
}

void runPlannedStep(const QString &from, const QString &to, const QString &input, const QString &output,
                    const StepContext &context)
{
    const std::optional<StepPlan> stepPlan = plan(from, to, context.installedTools);
    if (!stepPlan)
        throw ConversionFailure::unsupportedStep(from, to);
    checkRequirements(*stepPlan, context);

    const StepRunner &runner = stepPlan->runner();
    if (runner.kind == StepRunner::Kind::chain)
        runChain(runner.extensions, input, output, context);
    else
        performStep(runner, from, to, input, output, context);
}

QString convert(const QString &input, const Conversion &conversion, const std::optional<QString> &outputDirectory,
                const std::optional<QSet<QString>> &installedTools, const ToolPaths &toolPaths, LogCallback log,
                ProgressCallback progress, std::stop_token stopToken)
{
    if (const std::optional<QString> refusal = UndecodableNames::refusal(input))
        throw PlatformError(*refusal);
    refuseSpecialFile(input);
    const QSet<QString> working = installedTools ? *installedTools : workingToolIDs(toolPaths, stopToken);

    StepContext base{working, toolPaths, std::move(log), {}, stopToken, {}};

    const QString extension = splitName(input).second.toLower();
    if (extension != conversion.source && !sameFormat(extension, conversion.source))
        base.logLine(QStringLiteral("Note: the file is .") + extension + QStringLiteral(", this route starts from .")
                     + conversion.source + QLatin1Char('.'));

    const QString folder = outputDirectory ? *outputDirectory : QFileInfo(QDir::cleanPath(input)).absolutePath();
    if (!QDir().mkpath(folder))
        throw PlatformError(QStringLiteral("The folder “%1” could not be created.").arg(QFileInfo(folder).fileName()));
    const QString output = outputURL(input, conversion.target, folder);

    const qsizetype count = std::max<qsizetype>(conversion.route.size() - 1, 0);
    base.logLine(QStringLiteral("Route: ") + conversion.routeLabel());
    if (count == 0) {
        base.logLine(QStringLiteral("Done: ") + output);
        return output;
    }

    auto report = [&](double value) {
        if (progress)
            MainThread::runBlocking([&] { progress(value); });
    };

    // The last hop writes under a hidden name beside the output, which is then
    // moved to the chosen name without replacing anything: another conversion
    // may have picked the same name meanwhile, and then the next free one is
    // taken. Intermediate files live in a private folder of their own.
    const QString staged = OutputFiles::stagingPath(folder, conversion.target);
    const PrivateNames names(input, output, staged);
    // Until it is placed or removed, a run killed meanwhile leaves it to the
    // next start.
    const StagingJournal journal(staged);
    QString current = input;
    TemporaryItems temporaries;
    QString placed;
    try {
        for (qsizetype i = 0; i < count; ++i) {
            base.checkCancellation();
            const QString from = conversion.route[i].toLower();
            const QString to = conversion.route[i + 1].toLower();
            const bool last = i == count - 1;
            const QString target = last ? staged : temporaries.newFile(to);
            base.logLine(QStringLiteral("Step %1/%2: ").arg(i + 1).arg(count) + from.toUpper() + QStringLiteral(" -> ")
                         + to.toUpper());
            StepContext context = base;
            context.progress = HopProgress::make(progress, i, count);
            runNamedStep(from, to, current, target, context, names.forStep(current, target));
            if (!itemExists(target))
                throw ConversionFailure::missingOutput(last ? output : names.nameOf(target));
            if (last)
                placed = moveIntoPlace(staged, output, input, conversion.target, folder);
            report(double(i + 1) / double(count));
            current = target;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Only what this conversion wrote: the name it chose may belong to
        // another conversion by now.
        cleanupTemporary({placed.isEmpty() ? staged : placed});
        bool cancelledError = false;
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError &) {
            cancelledError = true;
        } catch (...) {
        }
        if (cancelledError || stopToken.stop_requested())
            throw ConversionFailure::cancelled();
        std::rethrow_exception(error);
    }
    base.logLine(QStringLiteral("Done: ") + placed);
    return placed;
}

} // namespace ConversionEngine
