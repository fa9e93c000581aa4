// PDF text of text PDFs of 10, 36, 108 and 284 pages: the converter (which
// may read runs of pages in helper processes), the same read in this process
// alone, and pdftotext beside them where it is installed. Wall-clock time:
// part of the work happens in child processes. Compare the ratios of one run;
// absolute times follow the machine's load.
#include "converters/native/NativeConverters.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <utility>

namespace {

// A text PDF of `pages` letter pages, 55 lines each; made once per size.
QString textPdf(int pages)
{
    static QHash<int, QString> made;
    if (made.contains(pages))
        return made.value(pages);
    const QString path = benchFolder().filePath(QStringLiteral("pages-%1.pdf").arg(pages));
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 55; ++line)
            painter.drawText(54, 60 + line * 12,
                             QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog again.")
                                 .arg(page + 1)
                                 .arg(line + 1));
    }
    painter.end();
    made.insert(pages, path);
    return path;
}

void perPage(benchmark::State &state)
{
    state.counters["pages"] = double(state.range(0));
    state.counters["per_page"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_convertPDFToText(benchmark::State &state)
{
    const QString pdf = textPdf(int(state.range(0)));
    const QString out = benchFolder().filePath(QStringLiteral("ours.txt"));
    for (auto _ : state)
        ConversionEngine::convertPDFToText(pdf, out, false, StepContext{});
    perPage(state);
}

void BM_convertPDFToText_oneProcess(benchmark::State &state)
{
    // Without helpers (an empty helper folder) every page is read here.
    const QString pdf = textPdf(int(state.range(0)));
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
    perPage(state);
}

void BM_pdftotext(benchmark::State &state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty()) {
        state.SkipWithError("pdftotext is not installed");
        return;
    }
    const QString pdf = textPdf(int(state.range(0)));
    const QString out = benchFolder().filePath(QStringLiteral("poppler.txt"));
    for (auto _ : state) {
        QProcess process;
        process.start(program, {pdf, out});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("pdftotext failed");
    }
    perPage(state);
}

} // namespace

int main(int argc, char **argv)
{
    // Each length with the three readers one after the other, so that the
    // ratios come from moments of about the same load.
    for (const int pages : {10, 36, 108, 284}) {
        for (const auto &[name, function] : {std::pair{"convertPDFToText", &BM_convertPDFToText},
                                             std::pair{"convertPDFToText_oneProcess", &BM_convertPDFToText_oneProcess},
                                             std::pair{"pdftotext", &BM_pdftotext}})
            benchmark::RegisterBenchmark(name, function)->Arg(pages)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return runBenchmarks<QGuiApplication>(argc, argv);
}
