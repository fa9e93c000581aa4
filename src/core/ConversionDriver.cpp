#include "core/ConversionEngine.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/HopProgress.h"
#include "core/MainThread.h"
#include "core/StepDispatch.h"
#include "core/TemporaryItems.h"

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
        QString target = output;
        if (i != count - 1) {
            target = temporaryFileURL(to);
            temporaries.add(target);
        }
        context.logLine(QStringLiteral("  via ") + from.toUpper() + QStringLiteral(" -> ") + to.toUpper());
        runPlannedStep(from, to, current, target, context);
        if (!itemExists(target))
            throw ConversionFailure::missingOutput(target);
        current = target;
    }
}

} // namespace

QString outputURL(const QString &input, const QString &target, const QString &folder)
{
    const QString base = splitName(input).first;
    const QDir dir(folder);
    QString candidate = dir.filePath(base + QStringLiteral("-converted.") + target);
    for (int n = 2; itemExists(candidate); ++n)
        candidate = dir.filePath(base + QStringLiteral("-converted-") + QString::number(n) + QLatin1Char('.') + target);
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
    const QSet<QString> working = installedTools ? *installedTools : workingToolIDs(toolPaths, stopToken);

    StepContext base{working, toolPaths, std::move(log), {}, stopToken};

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

    QString current = input;
    QStringList temporaries;
    try {
        for (qsizetype i = 0; i < count; ++i) {
            base.checkCancellation();
            const QString from = conversion.route[i].toLower();
            const QString to = conversion.route[i + 1].toLower();
            QString target = output;
            if (i != count - 1) {
                target = temporaryFileURL(to);
                temporaries.append(target);
            }
            base.logLine(QStringLiteral("Step %1/%2: ").arg(i + 1).arg(count) + from.toUpper() + QStringLiteral(" -> ")
                         + to.toUpper());
            StepContext context = base;
            context.progress = HopProgress::make(progress, i, count);
            runPlannedStep(from, to, current, target, context);
            if (!itemExists(target))
                throw ConversionFailure::missingOutput(target);
            report(double(i + 1) / double(count));
            current = target;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        cleanupTemporary({output});
        cleanupTemporary(temporaries);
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
    base.logLine(QStringLiteral("Done: ") + output);
    cleanupTemporary(temporaries);
    return output;
}

} // namespace ConversionEngine
