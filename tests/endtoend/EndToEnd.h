#pragma once

// Shared by the end-to-end tests: the working tools of this machine, whether a
// catalog route can run with them, a parallel runner of conversions through
// the driver, and cheap checks that an output looks like its format.
#include "core/catalog/Conversion.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace EndToEnd {

// The tools found working, computed once per test program.
const QSet<QString> &workingTools();

// Every hop of the route plans, and every tool it needs is working.
bool routeRuns(const Conversion &conversion);
// The tool ids the route's hops need, first-seen order.
QStringList routeTools(const Conversion &conversion);

// Why this machine's build of an engine cannot perform a hop of the route,
// though the engine itself can elsewhere (an older pandoc lacks a reader or
// writer); empty when nothing stands in the way. Each engine is asked once.
// The planner keeps ImageMagick away from what it refuses here, so a route
// that hands it a PDF fails rather than being skipped.
QString engineLimit(const Conversion &conversion);

struct Job {
    Conversion conversion;
    QString input;
    QString outputFolder;  // created by the runner
    QByteArray marker;     // lower-case text a text-like output must hold; empty: not checked
};

// Whether files of `extension` keep a document's words as plain text (an
// OPML outline keeps only its headings, so it is not among them).
bool isTextLike(const QString &extension);

struct Outcome {
    QString output;   // the path convert() returned; empty when it threw
    QString problem;  // empty when the output passed its checks
};

// Runs every job through ConversionEngine::convert on `workers` threads while
// the calling (main) thread delivers log lines and progress. A job that runs
// longer than `jobSeconds` is cancelled. One outcome per job, same order.
QList<Outcome> runAll(const QList<Job> &jobs, int workers = 4, int jobSeconds = 600);

// Empty when `path` exists, is not empty and looks like a file of format
// `extension` (magic bytes, or ffprobe for audio and video); else what is wrong.
QString outputProblem(const QString &path, const QString &extension);

struct ProgramResult {
    int exitCode = -1;
    QByteArray output;  // standard output and error
};
// Runs a program of the test (fixtures, independent readers) without a shell.
ProgramResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 120000);

} // namespace EndToEnd
