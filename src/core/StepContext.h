#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <stop_token>

using LogCallback = std::function<void(const QString &)>;
using ProgressCallback = std::function<void(double)>;
using ToolPaths = QHash<QString, QString>;

// What every step operation receives. The two callbacks run on the main
// thread; `log` and `reportProgress` deliver there and wait, so lines and
// values arrive in the order they were produced.
struct StepContext {
    QSet<QString> installedTools;  // tools that count as working for this conversion
    ToolPaths toolPaths;           // tool id -> the user's executable override
    LogCallback log;               // raw callback, main thread only
    ProgressCallback progress;     // raw callback, main thread only
    std::stop_token stopToken;     // cancellation of the conversion
    // The user's names in place of private ones (and the user's files by
    // their names alone) in what an engine says, so that a failure's detail
    // is cut to size after the names are put back.
    std::function<QString(const QString &)> userNames;

    // Delivers one log line on the main thread and waits for it.
    void logLine(const QString &line) const;
    // Delivers a progress fraction of the current hop on the main thread and waits.
    void reportProgress(double fraction) const;
    // Queues a progress fraction for the main thread without waiting.
    void postProgress(double fraction) const;

    bool isCancelled() const { return stopToken.stop_requested(); }
    // Throws CancellationError when the conversion has been cancelled.
    void checkCancellation() const;
};
