// PDF to text of two scanned pages (recognition of each), on a quiet machine
// and beside a busy loop on every core, as other programs load a machine.
// Wall time, and the CPU time of this process alone (the busy loops run in
// processes of their own): recognition's helper threads, if any spun while
// waiting, show there.
#include "converters/native/NativeConverters.h"
#include "support/BenchSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A Letter page as a scanner makes it: a 150 dpi picture of text lines.
QImage scannedPage(int page)
{
    QImage image(1275, 1650, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 30; ++line)
        painter.drawText(100, 120 + line * 48,
                         QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog.")
                             .arg(page)
                             .arg(line + 1));
    painter.end();
    return image;
}

// Two scanned pages with no text layer; made once.
QString scannedPdf()
{
    static const QString path = [] {
        const QString pdf = benchFolder().filePath(QStringLiteral("scanned.pdf"));
        QPdfWriter writer(pdf);
        writer.setResolution(150);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (int page = 1; page <= 2; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawImage(QRect(0, 0, writer.width(), writer.height()), scannedPage(page));
        }
        painter.end();
        return pdf;
    }();
    return path;
}

// `count` processes spinning until this object ends; forked before any
// work of theirs, they touch nothing but their loop.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;)
                    asm volatile("" ::: "memory");
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<pid_t> m_pids;
};

void BM_recognizeTwoScannedPages(benchmark::State &state)
{
    const QString pdf = scannedPdf();
    const QString out = benchFolder().filePath(QStringLiteral("scanned.txt"));
    const BusyLoops busy(int(state.range(0)));
    for (auto _ : state)
        ConversionEngine::convertPDFToText(pdf, out, false, StepContext{});
    state.counters["busy_loops"] = double(state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("recognizeTwoScannedPages", BM_recognizeTwoScannedPages)
        ->Arg(0)
        ->Arg(cores)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(1);
    return runBenchmarks<QGuiApplication>(argc, argv);
}
