// Decoding a progressive JPEG whose last scan is repeated: the work grows
// with scans times pixels, which is what JpegScans::maxScanMegapixels bounds.
// Arguments: megapixels, scans in all. Then a picture inside a document,
// decoded at the size the page shows it: arguments megapixels, shown width
// (0: its own size).
#include "platform/images/EmbeddedPicture.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace {

QByteArray progressiveWithScans(int megapixels, int scans)
{
    QImage image(2000, megapixels * 500, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    const int honest = int(jpeg.count("\xFF\xDA"));
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(std::max(0, scans - honest)) + jpeg.mid(end);
}

void BM_DecodeScans(benchmark::State &state)
{
    QByteArray jpeg = progressiveWithScans(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        benchmark::DoNotOptimize(reader.read());
    }
    state.counters["scan_megapixels"] = double(state.range(0) * state.range(1));
}
BENCHMARK(BM_DecodeScans)
    ->Args({4, 10})->Args({4, 100})->Args({4, 500})->Args({4, 900})->Args({12, 166})->Args({24, 100})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmbeddedPictureShownAt(benchmark::State &state)
{
    const QByteArray jpeg = progressiveWithScans(int(state.range(0)), 10);
    QImage decoded;
    for (auto _ : state) {
        decoded = EmbeddedPicture::decode(jpeg, "jpeg", QSize(int(state.range(1)), 0));
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["decoded_megapixels"] = double(decoded.width()) * decoded.height() / 1e6;
}
BENCHMARK(BM_EmbeddedPictureShownAt)
    ->Args({24, 0})->Args({24, 600})->Args({36, 0})->Args({36, 600})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
