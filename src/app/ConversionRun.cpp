/*
 * Runs the queued files as a chain on the main thread. begin queues next. next skips or fails jobs
 * that cannot start and hands the first runnable one to startJob, which converts it on the worker
 * thread. The worker posts jobFinished back, which advances the index and calls next again until
 * finish writes the summary. m_index names the one file in flight. Log lines, progress values and
 * the outcome carry the run id and index, so anything arriving after the run has moved on or been
 * replaced is dropped. Each closure holds a QPointer to the model, so nothing happens once the
 * model is gone.
 */
#include "app/ConversionRun.h"

#include "app/ConverterViewModel.h"
#include "app/FileExtension.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/MainThread.h"
#include "core/ResultWarning.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

// The denominator is at least 1, so an empty job list never divides by zero in the progress sums.
ConversionRun::ConversionRun(ConverterViewModel &model, quint64 runID, QList<Job> jobs, QString target)
    : m_model(model), m_id(runID), m_jobs(std::move(jobs)), m_target(std::move(target)),
      m_denominator(std::max<double>(1.0, double(m_jobs.size())))
{
}

ConversionRun::~ConversionRun()
{
    shutdown();
}

void ConversionRun::begin()
{
    // Queued rather than called now, so begin returns before any state changes. The closure checks
    // that this run is still the model's current one.
    QPointer<ConverterViewModel> guard(&m_model);
    const quint64 runID = m_id;
    QMetaObject::invokeMethod(
        &m_model,
        [guard, runID] {
            if (guard && guard->m_run && guard->m_run->id() == runID)
                guard->m_run->next();
        },
        Qt::QueuedConnection);
}

void ConversionRun::stop()
{
    m_stop.request_stop();
}

void ConversionRun::shutdown()
{
    // Set before the join, so anything delivered while waiting is refused by accepts and
    // jobFinished.
    m_shutDown = true;
    m_stop.request_stop();
    m_worker.join();
}

bool ConversionRun::accepts(quint64 runID, qsizetype index) const
{
    // m_inDriver is true only while a worker converts the file at m_index, so late lines from a
    // finished file are refused.
    return runID == m_id && index == m_index && m_inDriver && !m_finished && !m_shutDown;
}

void ConversionRun::next()
{
    if (m_finished || m_shutDown)
        return;
    while (m_index < m_jobs.size()) {
        // Stop is checked between files: the remaining jobs keep their waiting state and the run
        // goes straight to finish.
        if (m_stop.stop_requested()) {
            m_stopped = true;
            break;
        }
        const Job &job = m_jobs[m_index];
        // A job with no catalog conversion is skipped. For example, a ".xyz" file with target
        // "pdf" is marked "No conversion from XYZ to PDF".
        if (!job.conversion) {
            const QString extension = FileExtension::of(job.url);
            const QString message = extension.isEmpty()
                                        ? QStringLiteral("No conversion to ") + m_target.toUpper() +
                                              QStringLiteral(" for files without an extension")
                                        : QStringLiteral("No conversion from ") + extension.toUpper() +
                                              QStringLiteral(" to ") + m_target.toUpper();
            m_model.setState(QueueItemState::skipped(message), job.id);
            ++m_skipped;
            ++m_index;
            continue;
        }
        const QString input = job.url.toLocalFile();
        // A file refused here counts as failed. The model's error message, which the check sets,
        // becomes the item's message.
        if (!m_model.preflightFilePermissions(input, m_model.activeOutputDirectory())) {
            m_model.setState(
                QueueItemState::failed(m_model.errorMessage().value_or(QStringLiteral("No access to the file or folder."))),
                job.id);
            ++m_failed;
            ++m_index;
            continue;
        }
        startJob(job);
        // Returns with the worker running; the loop resumes in jobFinished.
        return;
    }
    // Reached once every job has been handled or a stop was seen.
    finish();
}

void ConversionRun::startJob(const Job &job)
{
    // Warnings are per file, so they are cleared before the next file's log begins.
    m_warnings.clear();
    m_model.setState(QueueItemState::converting(), job.id);
    // The prefix is one-based: index 1 of five jobs logs "[2/5] " followed by the file name.
    m_model.appendLog(QStringLiteral("[") + QString::number(m_index + 1) + QLatin1Char('/')
                      + QString::number(m_jobs.size()) + QStringLiteral("] ") + FileExtension::fileName(job.url));

    // Value copies for the worker, read anew for each file.
    ConversionRequest request;
    request.input = job.url.toLocalFile();
    request.conversion = *job.conversion;
    request.outputDirectory = m_model.activeOutputDirectory();
    request.installedTools = m_model.installedToolIDs();
    request.toolPaths = m_model.settings().enginePathOverrides;

    QPointer<ConverterViewModel> guard(&m_model);
    const quint64 runID = m_id;
    const qsizetype index = m_index;
    const double denominator = m_denominator;
    LogCallback log = [guard, runID, index](const QString &line) {
        auto deliver = [guard, runID, index, line] {
            if (!guard || !guard->m_run || !guard->m_run->accepts(runID, index))
                return;
            guard->appendLog(line);
            if (const std::optional<QString> warning = ResultWarning::fromLogLine(line);
                warning && !guard->m_run->m_warnings.contains(*warning))
                guard->m_run->m_warnings.append(*warning);
        };
        // From the worker, each line is delivered blocking: the worker waits until the line is
        // shown and its warning recorded. This keeps every line ahead of the outcome posted later.
        if (MainThread::isMainThread())
            deliver();
        else
            MainThread::runBlocking(deliver);
    };
    // Maps the file's own fraction onto the whole run: with 4 files, fraction 0.5 on index 2 gives
    // (2 + 0.5) / 4 = 0.625. Values are posted without waiting, and accepts drops any that arrive
    // after the file is over.
    ProgressCallback progress = [guard, runID, index, denominator](double fraction) {
        auto deliver = [guard, runID, index, denominator, fraction] {
            if (guard && guard->m_run && guard->m_run->accepts(runID, index))
                guard->setOverallProgress((double(index) + std::clamp(fraction, 0.0, 1.0)) / denominator);
        };
        if (MainThread::isMainThread())
            deliver();
        else
            MainThread::post(deliver);
    };

    m_inDriver = true;
    // The worker gets the converter, request, callbacks and token by value. It reaches the model
    // only through the posted closures.
    m_worker.start([convert = m_model.m_deps.convert, request = std::move(request), log = std::move(log),
                    progress = std::move(progress), token = m_stop.get_token(), guard, runID, index] {
        Outcome outcome;
        try {
            // On success the returned string is the output path, which jobFinished turns into a
            // local-file URL.
            outcome = {Outcome::Kind::done, convert(request, log, progress, token)};
        } catch (const ConversionFailure &failure) {
            // A failure whose case is cancelled counts as a cancellation, not a failure.
            if (failure.kind() == ConversionFailure::Case::cancelled)
                outcome = {Outcome::Kind::cancelled, {}};
            else
                outcome = {Outcome::Kind::failed, failure.errorDescription()};
        } catch (const CancellationError &) {
            outcome = {Outcome::Kind::cancelled, {}};
        } catch (const std::exception &error) {
            outcome = {Outcome::Kind::failed, errorMessage(error)};
        } catch (...) {
            outcome = {Outcome::Kind::failed, QStringLiteral("The conversion failed.")};
        }
        // Posted after every line and progress value of this file.
        MainThread::post([guard, runID, index, outcome] {
            // Only the run id is checked here; jobFinished itself ignores a stale index or an
            // ended run.
            if (guard && guard->m_run && guard->m_run->id() == runID)
                guard->m_run->jobFinished(index, outcome);
        });
    });
}

void ConversionRun::jobFinished(qsizetype index, const Outcome &outcome)
{
    // The finished worker is reaped first, even when the outcome is then ignored.
    m_worker.reap();
    if (m_shutDown || m_finished || index != m_index)
        return;
    m_inDriver = false;
    const Job &job = m_jobs[m_index];
    switch (outcome.kind) {
    case Outcome::Kind::done:
        m_model.setState(QueueItemState::done(QUrl::fromLocalFile(outcome.text), m_warnings.join(QLatin1Char('\n'))),
                         job.id);
        ++m_converted;
        // Progress jumps to the end of this file: after file 3 of 4 it is 0.75.
        m_model.setOverallProgress(double(m_index + 1) / m_denominator);
        break;
    case Outcome::Kind::cancelled:
        m_model.setState(QueueItemState::cancelled(), job.id);
        // A cancellation ends the run at once. Later files stay waiting, and the cancelled file
        // adds to none of the three counts.
        m_stopped = true;
        ++m_index;
        finish();
        return;
    case Outcome::Kind::failed:
        m_model.setState(QueueItemState::failed(outcome.text), job.id);
        m_model.appendLog(QStringLiteral("Error: ") + outcome.text);
        ++m_failed;
        m_model.setOverallProgress(double(m_index + 1) / m_denominator);
        break;
    }
    ++m_index;
    next();
}

void ConversionRun::finish()
{
    m_finished = true;
    m_inDriver = false;
    m_model.setIsConverting(false);

    QStringList parts;
    if (m_converted > 0)
        parts << QString::number(m_converted) + QStringLiteral(" converted");
    if (m_failed > 0)
        parts << QString::number(m_failed) + QStringLiteral(" failed");
    if (m_skipped > 0)
        parts << QString::number(m_skipped) + QStringLiteral(" skipped");
    if (m_stopped)
        parts << QStringLiteral("stopped");
    if (parts.isEmpty()) {
        m_model.setResultMessage(std::nullopt);
    } else {
        QString summary = parts.join(QStringLiteral(", "));
        // The first part is capitalised: a run that only stopped, with nothing converted, failed
        // or skipped, reads "Stopped".
        summary[0] = summary[0].toUpper();
        m_model.setResultMessage(summary);
        // Stop leaves "Cancelling…" in the log: the outcome follows it.
        if (m_stopped)
            m_model.appendLog(summary);
    }
    // When the only file of a run failed, its message is raised as the model's error as well.
    if (m_failed > 0 && m_jobs.size() == 1 && !m_model.queue().isEmpty()) {
        const QueueItemState &first = m_model.queue().first().state;
        if (first.kind() == QueueItemState::Kind::failed)
            m_model.setErrorMessage(first.message());
    }
    // Emitted after all state is set, so listeners see the final queue, counts and summary.
    emit m_model.conversionRunFinished();
}
