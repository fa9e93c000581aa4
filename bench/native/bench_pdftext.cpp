// PDF text of a 100-page text PDF: the converter (its helper processes reading
// runs of pages at once), the same read in this process alone, and pdftotext.
// Wall-clock time: most of the work happens in child processes.
#include "converters/native/NativeConverters.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString textPdf()
{
    static const QString pdf = [] {
        const QString path = benchFolder().filePath(QStringLiteral("hundred.pdf"));
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter.setFont(font);
        for (int page = 0; page < 100; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < 55; ++line)
                painter.drawText(54, 60 + line * 12,
                                 QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog again.")
                                     .arg(page + 1)
                                     .arg(line + 1));
        }
        painter.end();
        return path;
    }();
    return pdf;
}

void BM_convertPDFToText(benchmark::State &state)
{
    const QString pdf = textPdf();
    const QString out = benchFolder().filePath(QStringLiteral("ours.txt"));
    for (auto _ : state)
        ConversionEngine::convertPDFToText(pdf, out, false, StepContext{});
}

void BM_convertPDFToText_oneProcess(benchmark::State &state)
{
    // Without helpers (an empty helper folder) every page is read here.
    const QString pdf = textPdf();
    const QString out = benchFolder().filePath(QStringLiteral("alone.txt"));
    const QString noHelpers = benchFolder().filePath(QStringLiteral("no-helpers"));
    QDir().mkpath(noHelpers);
    const QByteArray saved = qgetenv("VELMORA_HELPER_DIR");
    qputenv("VELMORA_HELPER_DIR", noHelpers.toUtf8());
    for (auto _ : state)
        ConversionEngine::convertPDFToText(pdf, out, false, StepContext{});
    if (saved.isEmpty())
        qunsetenv("VELMORA_HELPER_DIR");
    else
        qputenv("VELMORA_HELPER_DIR", saved);
}

void BM_pdftotext(benchmark::State &state)
{
    const QString pdf = textPdf();
    const QString out = benchFolder().filePath(QStringLiteral("poppler.txt"));
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, out});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("pdftotext failed");
    }
}

} // namespace

BENCHMARK(BM_convertPDFToText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_convertPDFToText_oneProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
