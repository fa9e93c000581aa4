#pragma once

// Helpers shared by the runner tests: fake tools that record their
// arguments, a step context that collects log lines and progress, and
// checks on files.
#include "core/StepContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct StepRecorder {
    QStringList lines;
    QList<double> progress;
};

// A context whose callbacks record into `recorder` (on the main thread).
inline StepContext recordingContext(const std::shared_ptr<StepRecorder> &recorder, const ToolPaths &toolPaths = {},
                                    std::stop_token stopToken = {})
{
    StepContext context;
    context.toolPaths = toolPaths;
    context.log = [recorder](const QString &line) { recorder->lines.append(line); };
    context.progress = [recorder](double value) { recorder->progress.append(value); };
    context.stopToken = stopToken;
    return context;
}

// Writes an executable shell script `name` into `folder` that records its
// arguments (NUL-separated) in `name`.args beside it, then runs `body`. A tool
// run in the engine sandbox sees that folder read-only and records nothing
// there.
inline QString writeFakeTool(const QString &folder, const QString &name, const QString &body = QString())
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString argsFile = path + QStringLiteral(".args");
    file.write(QStringLiteral("#!/bin/sh\n{ printf '%s\\0' \"$@\" > '%1'; } 2>/dev/null\n%2\nexit 0\n").arg(argsFile, body).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The arguments recorded NUL-separated in `record`.
inline QStringList argumentsRecordedIn(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QList<QByteArray> parts = file.readAll().split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList arguments;
    for (const QByteArray &part : parts)
        arguments.append(QString::fromUtf8(part));
    return arguments;
}

inline QStringList recordedArguments(const QString &fakeTool)
{
    return argumentsRecordedIn(fakeTool + QStringLiteral(".args"));
}

inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Runs a helper program of the test (fixtures, independent readers) and
// returns its standard output; empty on failure.
inline QString programOutput(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// A small Outlook message at `path`, written by the tests' own generator;
// false when it could not be made.
inline bool writeOutlookMessage(const QString &path)
{
    int code = -1;
    programOutput(QStringLiteral("perl"), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/email/make_msg.pl"), path}, &code);
    return code == 0 && QFileInfo(path).size() > 0;
}

// A comic book (a zip of PNG pages "page1.png" … in the order given) at
// `path`; false when it could not be made.
inline bool writeComicBook(const QString &path, int pages)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    for (int page = 1; page <= pages; ++page) {
        QImage picture(24, 32, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((page * 37) % 360, 200, 200));
        if (!picture.save(folder.filePath(QStringLiteral("page%1.png").arg(page))))
            return false;
    }
    int code = -1;
    programOutput(QStringLiteral("/bin/sh"), {"-c", "cd \"$0\" && zip -qr \"$1\" .", folder.path(), path}, &code);
    return code == 0;
}

// Names of the items in the private temporary folder of a test.
inline QStringList temporaryItems(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A mono 16-bit WAV of a square tone, `frames` samples at `rate` a second.
inline QByteArray squareToneWav(int rate, int frames)
{
    QByteArray samples;
    for (int i = 0; i < frames; ++i) {
        const qint16 value = qint16(8000 * ((i / 50) % 2 ? 1 : -1));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto le16 = [](quint16 v) {
        const char bytes[] = {char(v), char(v >> 8)};
        return QByteArray(bytes, 2);
    };
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate)
        + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
}

// How many processes have a command line (NUL-separated) that `matches`.
template <typename Matches>
int processesWhoseCommandLine(Matches matches)
{
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && matches(cmdline.readAll()))
            ++count;
    }
    return count;
}
