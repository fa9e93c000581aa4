#pragma once

#include "app/WorkerThread.h"
#include "core/catalog/Conversion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <stop_token>

class ConverterViewModel;

// One conversion run: the queued files, one after another, each through the
// conversion core on a worker thread, with the queue states, log, progress
// and summary kept on the main thread. Lines and progress of a file are
// tagged with the run and the file and dropped once that file is over.
class ConversionRun {
public:
    struct Job {
        QUuid id;
        QUrl url;
        std::optional<Conversion> conversion;
    };

    ConversionRun(ConverterViewModel &model, quint64 runID, QList<Job> jobs, QString target);
    ~ConversionRun();

    // Starts the first file on the next turn of the event loop.
    void begin();
    // Stop: the file being converted is cancelled; later ones stay waiting.
    void stop();
    bool isFinished() const { return m_finished; }
    // The application quits: stop and wait for the worker; nothing further is delivered.
    void shutdown();

    quint64 id() const { return m_id; }
    // Whether a line or progress value of `index` in run `runID` is still current.
    bool accepts(quint64 runID, qsizetype index) const;

private:
    struct Outcome {
        enum class Kind { done, failed, cancelled };
        Kind kind = Kind::failed;
        QString text;  // the output path, or the failure's message
    };

    void next();
    void startJob(const Job &job);
    void jobFinished(qsizetype index, const Outcome &outcome);
    void finish();

    ConverterViewModel &m_model;
    const quint64 m_id;
    const QList<Job> m_jobs;
    const QString m_target;
    const double m_denominator;

    qsizetype m_index = 0;
    QStringList m_warnings;  // what the current file's log warned of its result, each once
    bool m_inDriver = false;
    bool m_finished = false;
    bool m_shutDown = false;
    int m_converted = 0;
    int m_failed = 0;
    int m_skipped = 0;
    bool m_stopped = false;
    std::stop_source m_stop;
    WorkerThread m_worker;
};
