#pragma once

// Fixtures made at test time for the in-process converter tests, and a step
// context that records what a step logs and reports.
#include "engine/StepContext.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace NativeFixtures {

struct Recorder {
    QStringList lines;
    QList<double> fractions;
};

inline StepContext recordingContext(const std::shared_ptr<Recorder> &recorder, std::stop_token stop = {})
{
    StepContext context;
    context.log = [recorder](const QString &line) { recorder->lines.append(line); };
    context.progress = [recorder](double value) { recorder->fractions.append(value); };
    context.stopToken = stop;
    return context;
}

struct ProgramResult {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program of the test machine (fixture makers and checkers).
inline ProgramResult run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
                         int timeoutMs = 120000)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

inline bool hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A PDF with one page per entry of `pages`, each page holding that text in
// lines, on pages of `size` (portrait or landscape per entry).
inline void writeTextPdf(const QString &path, const QStringList &pages,
                         const QList<QPageLayout::Orientation> &orientations = {},
                         QPageSize size = QPageSize(QPageSize::Letter))
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto orientation = i < orientations.size() ? orientations[i] : QPageLayout::Portrait;
        writer.setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0)));
        if (i == 0)
            painter.begin(&writer);
        else
            writer.newPage();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        int y = 60;
        for (const QString &line : pages[i].split(QLatin1Char('\n'))) {
            painter.drawText(60, y, line);
            y += 20;
        }
    }
    painter.end();
}

// A picture of black text on white, as a scanner would give it.
inline QImage textPicture(const QStringList &lines, QSize size = QSize(1275, 1650))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 200;
    for (const QString &line : lines) {
        painter.drawText(120, y, line);
        y += 90;
    }
    painter.end();
    return image;
}

// A one-page Letter PDF holding only `picture` (no text layer).
inline void writeImagePdf(const QString &path, const QImage &picture)
{
    QPdfWriter writer(path);
    writer.setResolution(150);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    if (!picture.isNull())
        painter.drawImage(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), picture);
    painter.end();
}

} // namespace NativeFixtures
