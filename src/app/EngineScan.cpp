/*
 * Runs the model's engine scans on a private thread pool. Each start launches two tasks that fill
 * one shared ScanResults: one asks about the sandbox and then checks every tool, the other looks
 * for Homebrew. The half that ends last posts to the main thread, which copies the results and
 * passes them to finished with the scan's generation. finished applies only the newest generation,
 * then emits engineScanFinished and runs every waiting callback. The destructor calls shutdown, so
 * no task outlives the scan object.
 */
#include "app/EngineScan.h"

#include "app/ConverterViewModel.h"
#include "core/MainThread.h"

#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// What the two halves of one scan found.
struct ScanResults {
    std::mutex lock;
    QList<ToolStatus> statuses;
    std::optional<QString> homebrew;
    std::optional<QString> sandboxProblem;
    // Counts the halves still running; the one that brings it from 1 to 0 delivers the results.
    std::atomic<int> remaining{2};
};

} // namespace

EngineScan::EngineScan(ConverterViewModel &model) : m_model(model)
{
    // Two threads per scan, room for a few overlapping scans.
    m_pool.setMaxThreadCount(8);
}

EngineScan::~EngineScan()
{
    shutdown();
}

void EngineScan::shutdown()
{
    m_stop.request_stop();
    m_pool.waitForDone();
}

void EngineScan::start(std::function<void()> done)
{
    // Every start takes a new generation, so only the scan started last is applied.
    const quint64 generation = ++m_generation;
    // Kept across scans and served by whichever scan ends while it is still the newest.
    if (done)
        m_waiting.append(std::move(done));
    m_model.setIsScanningEngines(true);

    auto results = std::make_shared<ScanResults>();
    // The post runs later; if the model is gone by then, the guard is null and the results are
    // dropped.
    QPointer<ConverterViewModel> guard(&m_model);
    const std::stop_token token = m_stop.get_token();
    auto finishHalf = [results, guard, generation] {
        // fetch_sub returns the old value: the first half to end sees 2 and stops, and the second
        // sees 1 and posts.
        if (results->remaining.fetch_sub(1) != 1)
            return;
        MainThread::post([guard, generation, results] {
            if (!guard || !guard->m_scan)
                return;
            QList<ToolStatus> statuses;
            std::optional<QString> homebrew;
            std::optional<QString> sandboxProblem;
            {
                // Both halves wrote on pool threads, so the results are copied under the lock
                // before use.
                std::lock_guard lock(results->lock);
                statuses = results->statuses;
                homebrew = results->homebrew;
                sandboxProblem = results->sandboxProblem;
            }
            guard->m_scan->finished(generation, statuses, homebrew, sandboxProblem);
        });
    };

    // The tools' half also asks whether the engines get their sandbox, first:
    // the engines that run in it are test-started there.
    m_pool.start([check = m_model.m_deps.checkTools, checkSandbox = m_model.m_deps.checkSandbox,
                  overrides = m_model.settings().enginePathOverrides, token, results, finishHalf] {
        std::optional<QString> sandboxProblem;
        // A throwing check leaves its answer empty, but the half still ends through finishHalf, so
        // the scan always reports.
        try {
            if (checkSandbox)
                sandboxProblem = checkSandbox();
        } catch (...) {
        }
        QList<ToolStatus> statuses;
        try {
            if (check)
                statuses = check(overrides, token);
        } catch (...) {
        }
        {
            std::lock_guard lock(results->lock);
            results->statuses = std::move(statuses);
            results->sandboxProblem = std::move(sandboxProblem);
        }
        finishHalf();
    });
    m_pool.start([detect = m_model.m_deps.detectPackageManager, token, results, finishHalf] {
        std::optional<QString> homebrew;
        try {
            if (detect)
                homebrew = detect(token);
        } catch (...) {
        }
        {
            std::lock_guard lock(results->lock);
            results->homebrew = std::move(homebrew);
        }
        finishHalf();
    });
}

void EngineScan::finished(quint64 generation, const QList<ToolStatus> &statuses,
                          const std::optional<QString> &homebrew, const std::optional<QString> &sandboxProblem)
{
    // An older scan that ends after a newer one started brings old news; the
    // callers waiting on it are served by the newest scan.
    if (generation != m_generation)
        return;
    m_model.applyScanResult(statuses, homebrew, sandboxProblem);
    // The list is taken before the signal and the callbacks run, so a callback that starts another
    // scan adds to a fresh list rather than to the one being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    emit m_model.engineScanFinished();
    for (const auto &done : waiting)
        done();
}
