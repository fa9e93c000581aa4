// A 100-page docx laid out as PDF: the in-process renderer against LibreOffice;
// HTML tables nested one in another, by depth, with a paragraph of text in
// the innermost cell; and a long HTML table of eight columns, by rows.
#include "converters/native/NativeConverters.h"
#include "support/BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QTextDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString docx()
{
    static const QString file = [] {
        const QString markdown = benchFolder().filePath(QStringLiteral("long.md"));
        QFile f(markdown);
        f.open(QIODevice::WriteOnly);
        for (int section = 1; section <= 100; ++section) {
            f.write("# Section " + QByteArray::number(section) + "\n\n");
            for (int paragraph = 0; paragraph < 9; ++paragraph)
                f.write("This paragraph fills the page with ordinary prose so that the document runs to about one "
                        "hundred pages once it is laid out on Letter or A4 paper with the usual margins. "
                        "It repeats, as documents of this size tend to, with small variations of wording.\n\n");
        }
        f.close();
        const QString out = benchFolder().filePath(QStringLiteral("long.docx"));
        QProcess::execute(QStringLiteral("pandoc"), {markdown, QStringLiteral("-o"), out});
        return out;
    }();
    return file;
}

int pageCount(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(-1);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = info.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? 0 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

void BM_renderDocxToPDF(benchmark::State &state)
{
    // Letter paper, as the document's own section asks for and LibreOffice uses.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString input = docx();
    const QString out = benchFolder().filePath(QStringLiteral("ours.pdf"));
    for (auto _ : state)
        DocumentPDFRenderer::render(input, QStringLiteral("docx"), out);
    state.counters["pages"] = pageCount(out);
}

// The reading part alone, to tell reading from layout and writing.
void BM_readDocx(benchmark::State &state)
{
    const QString input = docx();
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentPDFRenderer::load(input, QStringLiteral("docx")));
}

void BM_sofficeDocxToPDF(benchmark::State &state)
{
    const QString input = docx();
    const QString outDir = benchFolder().filePath(QStringLiteral("soffice"));
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + benchFolder().filePath(QStringLiteral("profile"));
    const auto convert = [&] {
        QProcess process;
        process.start(QStringLiteral("soffice"), {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                                  QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, input});
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    // One untimed run first: the first start builds LibreOffice's user profile.
    if (!convert())
        state.SkipWithError("soffice failed");
    for (auto _ : state) {
        if (!convert())
            state.SkipWithError("soffice failed");
    }
    state.counters["pages"] = pageCount(outDir + QStringLiteral("/long.pdf"));
}

// Tables nested `depth` deep laid out as PDF. Up to the nesting limit each
// level doubles the time; past it, the deeper tables are paragraphs.
void BM_renderNestedTables(benchmark::State &state)
{
    const int depth = int(state.range(0));
    QByteArray html = QByteArray("lorem ipsum dolor sit amet ").repeated(40);
    for (int level = depth; level >= 1; --level)
        html = "<table border=\"1\"><tr><td>level " + QByteArray::number(level) + html + "</td></tr></table>";
    const QString input = benchFolder().filePath(QStringLiteral("nested-%1.html").arg(depth));
    QFile f(input);
    f.open(QIODevice::WriteOnly);
    f.write("<html><body>" + html + "</body></html>");
    f.close();
    const QString out = benchFolder().filePath(QStringLiteral("nested-%1.pdf").arg(depth));
    for (auto _ : state)
        DocumentPDFRenderer::render(input, QStringLiteral("html"), out);
}

// A plain table of `rows` rows of eight short cells under a header row laid
// out as PDF: past one layout call's work it is laid out in slices of rows.
void BM_renderLongTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QByteArray html = "<table border=\"1\"><thead><tr>" + QByteArray("<th>Head</th>").repeated(8) + "</tr></thead>";
    for (int row = 0; row < rows; ++row)
        html += "<tr>" + QByteArray("<td>cell " + QByteArray::number(row) + "</td>").repeated(8) + "</tr>";
    const QString input = benchFolder().filePath(QStringLiteral("table-%1.html").arg(rows));
    QFile f(input);
    f.open(QIODevice::WriteOnly);
    f.write("<html><body>" + html + "</table></body></html>");
    f.close();
    const QString out = benchFolder().filePath(QStringLiteral("table-%1.pdf").arg(rows));
    for (auto _ : state)
        DocumentPDFRenderer::render(input, QStringLiteral("html"), out);
    state.counters["pages"] = pageCount(out);
}

} // namespace

BENCHMARK(BM_renderDocxToPDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_renderNestedTables)->Unit(benchmark::kMillisecond)->DenseRange(2, 10, 2)->Arg(20)->Arg(40);
BENCHMARK(BM_renderLongTable)->Unit(benchmark::kMillisecond)->Arg(3500)->Arg(5000)->Arg(20000);
BENCHMARK(BM_sofficeDocxToPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarks<QGuiApplication>(argc, argv);
}
