// The textutil stand-in against LibreOffice on the same files: docx → txt,
// rtf → html, and a 300-page docx. Wall time per conversion (real time) and
// the peak memory of the converting process. Also the cost of noting the
// pictures a document leaves out, which should grow with their number only.

#include "platform/documents/DocumentWriters.h"
#include "platform/documents/LeftOutPictures.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// Points at the temporary directory owned by main; it is set before any benchmark runs and stays
// valid until main returns, so file() works only after that.
QTemporaryDir *g_dir = nullptr;

QString textutil()
{
    return QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/textutil");
}

QString file(const QString &name)
{
    return g_dir->filePath(name);
}

// A document of `pages` pages (about 45 lines each): headings, formatted
// runs, a bulleted list and a small table now and then.
void buildDocument(QTextDocument *doc, int pages)
{
    QTextCursor c(doc);
    QTextCharFormat plain, bold, italic;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    for (int p = 0; p < pages; ++p) {
        QTextBlockFormat h;
        h.setHeadingLevel(1);
        c.insertBlock(h);
        c.insertText(QStringLiteral("Chapter %1").arg(p + 1), bold);
        for (int i = 0; i < 12; ++i) {
            c.insertBlock(QTextBlockFormat());
            c.insertText(QStringLiteral("Paragraph %1 of page %2 tells a plain story with ").arg(i).arg(p), plain);
            c.insertText(QStringLiteral("bold words"), bold);
            c.insertText(QStringLiteral(" and "), plain);
            c.insertText(QStringLiteral("slanted words"), italic);
            c.insertText(QStringLiteral(", then goes on for a while so that the line wraps at least twice on a "
                                        "page of ordinary width, like the prose of a real report would."), plain);
        }
        // A table goes on pages 0, 10, 20 and so on: one for the two-page sample, thirty for the
        // 300-page document.
        if (p % 10 == 0) {
            QTextTable *t = c.insertTable(3, 3);
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("cell %1/%2").arg(r).arg(col));
            // Moving past the table's last cell puts the cursor back in the flow after the table;
            // without this, the next heading would land inside the last cell.
            c = t->lastCursorPosition();
            c.movePosition(QTextCursor::NextBlock);
        }
    }
}

long childPeakKiB()
{
    rusage usage{};
    // RUSAGE_CHILDREN reports the largest peak of any child already waited for, in KiB on Linux,
    // so the value covers every earlier child run and not only the current benchmark's.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // HOME points into the temporary directory, so the children look for their home-directory
    // files there instead of in the user's home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), file(QStringLiteral("home")));
    p.setProcessEnvironment(env);
    p.start();
    // Waits at most ten minutes; a timeout, a crash and a nonzero exit code all count as failure.
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool soffice(const QString &to, const QString &input)
{
    // A private profile under the temporary directory, given as a file URL, with output going to
    // the lo folder that main creates.
    return run(QStringLiteral("soffice"),
               {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(file(QStringLiteral("profile"))).toString(),
                QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), file(QStringLiteral("lo")), input});
}

void textutilConvert(benchmark::State &state, const QString &input, const QString &to)
{
    const QString out = file(QStringLiteral("tu.") + to);
    for (auto _ : state) {
        QFile::remove(out);
        if (!run(textutil(), {QStringLiteral("-convert"), to, QStringLiteral("-output"), out, input}))
            state.SkipWithError("textutil failed");
    }
    // Read after the loop, so this is the largest child peak seen so far in the process.
    state.counters["child_peak_MiB"] = double(childPeakKiB()) / 1024.0;
}

void sofficeConvert(benchmark::State &state, const QString &input, const QString &to)
{
    // Shared by every soffice benchmark, so only the first one pays for creating the profile; the
    // warm-up's result is not checked.
    static bool warm = false;
    if (!warm) {
        soffice(to, input); // the first start creates the profile; not timed
        warm = true;
    }
    for (auto _ : state)
        if (!soffice(to, input))
            state.SkipWithError("soffice failed");
}

void BM_DocxToTxt_Textutil(benchmark::State &s) { textutilConvert(s, file("sample.docx"), "txt"); }
// The target also names the export filter and its UTF-8 option.
void BM_DocxToTxt_Soffice(benchmark::State &s) { sofficeConvert(s, file("sample.docx"), "txt:Text (encoded):UTF8"); }
void BM_RtfToHtml_Textutil(benchmark::State &s) { textutilConvert(s, file("sample.rtf"), "html"); }
void BM_RtfToHtml_Soffice(benchmark::State &s) { sofficeConvert(s, file("sample.rtf"), "html"); }
void BM_Docx300PagesToTxt_Textutil(benchmark::State &s) { textutilConvert(s, file("long.docx"), "txt"); }
void BM_Docx300PagesToOdt_Textutil(benchmark::State &s) { textutilConvert(s, file("long.docx"), "odt"); }
void BM_Docx300PagesToTxt_Soffice(benchmark::State &s) { sofficeConvert(s, file("long.docx"), "txt:Text (encoded):UTF8"); }

} // namespace

// Every stand-in run comes before any LibreOffice run, so that the children's
// peak memory reported with them is the stand-in's own.
// A picture left out `s.range(0)` times, under a hundred names.
void BM_LeftOutPictures(benchmark::State &s)
{
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names.append(QStringLiteral("media/image%1.png").arg(i));
    for (auto _ : s) {
        QTextDocument document;
        for (int64_t i = 0; i < s.range(0); ++i)
            LeftOutPictures::add(document, names.at(int(i % names.size())));
        benchmark::DoNotOptimize(LeftOutPictures::of(document).count());
    }
    s.SetComplexityN(s.range(0));
}

// A multiplier of 10 from 1,000 to 1,000,000 gives N = 1,000, 10,000, 100,000 and 1,000,000, and
// Complexity() fits the times against the N set above. It is registered first, so it runs before
// the conversions.
BENCHMARK(BM_LeftOutPictures)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DocxToTxt_Textutil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RtfToHtml_Textutil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Docx300PagesToTxt_Textutil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Docx300PagesToOdt_Textutil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocxToTxt_Soffice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RtfToHtml_Soffice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Docx300PagesToTxt_Soffice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    // Selects an offscreen platform when there is no display, so the GUI application object below
    // can be created on a headless machine.
    useOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QDir(dir.path()).mkpath(QStringLiteral("lo"));
    QDir(dir.path()).mkpath(QStringLiteral("home"));

    QTextDocument sample, longDoc;
    buildDocument(&sample, 2);
    buildDocument(&longDoc, 300);
    // Both samples come from the same two-page document; if any input cannot be written, the
    // process exits with 1 before any benchmark runs.
    if (!DocumentWriters::write(sample, file("sample.docx"), "docx") || !DocumentWriters::write(sample, file("sample.rtf"), "rtf")
        || !DocumentWriters::write(longDoc, file("long.docx"), "docx"))
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
