// A 100-page comic of JPEG pages to PDF: the page assembly of the comic
// converter against ImageMagick. Debian's ImageMagick policy forbids writing
// PDF; then the ImageMagick row decodes and encodes every page to JPEG again,
// the least work its PDF writer would do.
#include "converters/native/ComicPdf.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QStringList pages()
{
    // Built once: a hundred 1200 × 1800 pages, each with its own hue (i × 37 mod 360) and lines,
    // saved as JPEG at quality 85.
    static const QStringList list = [] {
        QStringList files;
        const QString dir = benchFolder().filePath(QStringLiteral("pages"));
        QDir().mkpath(dir);
        for (int i = 1; i <= 100; ++i) {
            QImage image(1200, 1800, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
            QPainter painter(&image);
            for (int y = 0; y < 1800; y += 60)
                painter.drawLine(0, y, 1200, (y * 7 + i) % 1800);
            painter.end();
            // Zero-padded numbers keep the name order the same as the page order, page001 to
            // page100.
            const QString file = dir + QStringLiteral("/page%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            image.save(file, "JPEG", 85);
            files.append(file);
        }
        return files;
    }();
    return list;
}

QString magick()
{
    const QString im6 = QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16"));
    return im6.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("convert")) : im6;
}

bool runMagick(const QStringList &arguments)
{
    QProcess process;
    process.start(magick(), arguments);
    // No timeout, so a run waits until ImageMagick exits; success needs a normal exit with code 0.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_comicPagesToPDF(benchmark::State &state)
{
    const QStringList files = pages();
    const QString out = benchFolder().filePath(QStringLiteral("ours.pdf"));
    // Writes over the same output file on each iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(ComicPdf::write(files, out));
}

void BM_magickPagesToPDF(benchmark::State &state)
{
    QStringList arguments = pages();
    // All pages are inputs and the PDF is the last argument, so one run assembles the whole
    // document.
    arguments.append(benchFolder().filePath(QStringLiteral("magick.pdf")));
    // This first attempt is not timed and decides which measurement is made.
    if (runMagick(arguments)) {
        for (auto _ : state)
            if (!runMagick(arguments))
                state.SkipWithError("ImageMagick failed");
        return;
    }
    // Batches of ten pages stay inside the policy's memory limit.
    state.SetLabel("PDF refused by policy: decode + JPEG re-encode of every page");
    const QStringList files = pages();
    for (auto _ : state) {
        // Ten batches of ten pages per iteration.
        for (qsizetype first = 0; first < files.size(); first += 10) {
            QStringList batch = files.mid(first, 10);
            batch << QStringLiteral("-quality") << QStringLiteral("85")
                  << benchFolder().filePath(QStringLiteral("magick-%1-%03d.jpg").arg(first));
            if (!runMagick(batch))
                state.SkipWithError("ImageMagick failed");
        }
    }
}

} // namespace

BENCHMARK(BM_comicPagesToPDF)->Unit(benchmark::kMillisecond);
// Three iterations, since each one runs ImageMagick over all hundred pages.
BENCHMARK(BM_magickPagesToPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
