// Reading and converting a 20 MB message with attachments: time per run and
// the peak memory of one conversion relative to the file size.
#include "converters/email/EmailConverter.h"
#include "converters/email/MIMEPart.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>

namespace {

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Capacity is the encoded size, plus two bytes per full 76-character line, plus two: 100
    // encoded bytes become a 76-byte and a 24-byte line, 104 bytes in all, exactly as reserved.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out.append(QByteArrayView(encoded).sliced(i, std::min<qsizetype>(76, encoded.size() - i))).append("\r\n");
    return out;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run; the fill covers size / 4 words, which is all
    // of each attachment size used here because each is a multiple of four.
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// About 20 MB: a plain and an HTML alternative and three Base64 attachments.
QByteArray largeMessage()
{
    QByteArray plain;
    QByteArray html("<html><body>");
    // A thousand lines of each alternative; the plain text already carries quoted-printable
    // escapes and goes in as it is.
    for (int i = 0; i < 1000; ++i) {
        plain += "Line " + QByteArray::number(i) + " of the message text, with caf=C3=A9 and more words.\r\n";
        html += "<p>Paragraph " + QByteArray::number(i) + " with <b>bold</b> and <a href=\"https://example.org\">a "
                "link</a>.</p>\r\n";
    }
    html += "</body></html>";
    QByteArray m = "From: =?utf-8?q?Zo=C3=AB?= <zoe@example.org>\r\nTo: bob@example.org\r\n"
                   "Subject: =?utf-8?B?QmVuY2htYXJr?=\r\nDate: Tue, 15 Dec 2026 10:00:00 +0100\r\n"
                   "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
                   "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
                   "--inner\r\nContent-Type: text/plain; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    m += plain;
    m += "--inner\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(html);
    m += "--inner--\r\n";
    // 8, 5 and 2 MiB of random data, 15 MiB in all, which Base64 with line breaks grows to a
    // little over 20 MiB.
    const qsizetype sizes[] = {8 << 20, 5 << 20, 2 << 20};
    int n = 0;
    for (qsizetype size : sizes) {
        // Each attachment gets its own outer delimiter and a numbered file name, data1.bin to
        // data3.bin.
        m += "--outer\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
             "filename=\"data" + QByteArray::number(++n) + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(randomBytes(size));
    }
    // The closing outer delimiter ends the message; the inner part was already closed after the
    // HTML.
    m += "--outer--\r\n";
    return m;
}

struct Fixture {
    QTemporaryDir dir;
    QString input;
    qsizetype size = 0;

    Fixture()
    {
        input = dir.filePath(QStringLiteral("large.eml"));
        const QByteArray message = largeMessage();
        size = message.size();
        QFile file(input);
        if (file.open(QIODevice::WriteOnly))
            file.write(message);
    }
};

Fixture &fixture()
{
    // A function-local static, so the message is built and written once, on the first call; the
    // benchmarks that call fixture() before their loops keep that work out of the timing.
    static Fixture f;
    return f;
}

qint64 statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return 0;
}

void BM_ParseLargeMessage(benchmark::State &state)
{
    QFile file(fixture().input);
    file.open(QIODevice::ReadOnly);
    // The file is read once, outside the loop, so only parsing is timed.
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const MIMEPart root = MIMEPart::parse(bytes);
        benchmark::DoNotOptimize(root.firstBody("text/plain"));
        benchmark::DoNotOptimize(root.firstBody("text/html"));
        benchmark::DoNotOptimize(root.attachmentNames());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseLargeMessage)->Unit(benchmark::kMillisecond);

void convertOnce(bool html)
{
    const QString output = fixture().dir.filePath(html ? QStringLiteral("out.html") : QStringLiteral("out.txt"));
    // The previous output is removed so every conversion writes a new file.
    QFile::remove(output);
    if (html)
        ConversionEngine::convertEMLToHTML(fixture().input, output, StepContext{});
    else
        ConversionEngine::convertEMLToText(fixture().input, output, StepContext{});
}

void BM_ConvertLargeMessageToHTML(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        convertOnce(true);
    state.SetBytesProcessed(state.iterations() * fixture().size);
}
BENCHMARK(BM_ConvertLargeMessageToHTML)->Unit(benchmark::kMillisecond);

void BM_ConvertLargeMessageToText(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        convertOnce(false);
    state.SetBytesProcessed(state.iterations() * fixture().size);
}
BENCHMARK(BM_ConvertLargeMessageToText)->Unit(benchmark::kMillisecond);

// One conversion's peak resident memory above what the process held before,
// as a multiple of the file size (the kernel's peak is reset first).
void BM_PeakMemoryOfConversion(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        // Returning freed heap to the system first lowers the baseline, so before reflects the
        // memory the process actually holds.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 before = statusKilobytes("VmRSS:");
        convertOnce(true);
        // Read right after the conversion, the high-water mark includes that conversion's peak;
        // the difference is in kB.
        const qint64 peak = statusKilobytes("VmHWM:");
        state.counters["file_MB"] = double(fixture().size) / (1 << 20);
        state.counters["peak_growth_MB"] = double(peak - before) / 1024;
        // KiB × 1024 gives bytes, which are divided by the file size: a growth of 40,960 KiB over
        // a 20 MiB file gives 2.0.
        state.counters["peak_x_file"] = double(peak - before) * 1024 / double(fixture().size);
    }
}
BENCHMARK(BM_PeakMemoryOfConversion)->Iterations(1)->Unit(benchmark::kMillisecond);

// A message nested to the depth bound, for the cost of deep structure.
void BM_ParseDeeplyNestedMessage(benchmark::State &state)
{
    QByteArray head;
    QByteArray tail;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        // Each of the thousand levels opens a multipart with boundary bN and its first delimiter;
        // prepending the closings puts b999's first, so the levels close innermost first.
        head += "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n";
        tail.prepend("\n--" + b + "--\n");
    }
    // One MiB of Base64 filler forms the body of the innermost text part.
    const QByteArray filler = base64Lines(randomBytes(1 << 20));
    const QByteArray message = "Subject: deep\n" + head + "Content-Type: text/plain\n\n" + filler + tail;
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEPart::parse(message).children().size());
    state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_ParseDeeplyNestedMessage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
