// What Velmora's pandoc text filter costs on a 200-page document (about
// 100,000 words: chapters, sections, paragraphs with emphasis, links and
// inline code, lists, tables and code blocks): pandoc's run with the filter
// against the same run without it (both unwrapped where the runner writes
// unwrapped), alternated within each iteration, for Markdown to Org,
// Markdown to reStructuredText and DOCX to reStructuredText, and Markdown
// to a few other text, XML and office writers, as the filter runs for
// every writer. The "marked" Markdown has, in each chapter, a few places
// the filter changes (an HTML comment, inline code with "=", a word starting
// with "#", a raw inline), so that it walks a part of the document. The
// counters filter_wall_ratio and filter_cpu_ratio are the filtered run's
// wall and CPU time (pandoc's, from its rusage) over the plain run's.
// BM_PandocRoute is the whole step as a conversion takes it
// (sandbox, filter, the written text settled), for reference.
#include "converters/engines/EngineRunners.h"
#include "converters/engines/PandocLineStarts.h"
#include "converters/engines/PandocTextFilter.h"
#include "core/StepContext.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <sys/resource.h>

#include <chrono>

namespace {

// A Markdown document of `chapters` chapters of five sections each, every
// section about 1,000 words: the same document on every run. A `marked` one
// has a few places in each chapter that the filter changes.
QByteArray longMarkdown(int chapters, bool marked)
{
    QRandomGenerator random(38);
    const QStringList words = QStringLiteral(
        "the of and to in a is that for it as was with be by on not he this are or his from at which but have an they you "
        "were her she there would their we him been has when who will more no if out so said what up its about into than "
        "them can only other new some could time these two may then do first any my now such like our over man me even "
        "most made after also did many before must through back years where much your way well down should because each "
        "just those people how too little state good very make world still own see men work long get here between both")
                                  .split(QLatin1Char(' '));
    const auto sentence = [&](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            QString word = words.at(random.bounded(words.size()));
            const int kind = random.bounded(100);
            if (kind < 3)
                word = "*" + word + "*";
            else if (kind < 5)
                word = "**" + word + "**";
            else if (kind < 6)
                word = "`" + word + "`";
            else if (kind < 7)
                word = "[" + word + "](https://example.com/" + word + ")";
            out << word;
        }
        QString text = out.join(QLatin1Char(' '));
        text[0] = text[0].toUpper();
        return text + QLatin1Char('.');
    };
    QString document = QStringLiteral("---\ntitle: A long report\n---\n\n");
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        document += QStringLiteral("# Chapter %1\n\n").arg(chapter);
        if (marked)
            document += QStringLiteral("<!-- chapter %1 -->\n\nSet `x = %1` first; #%1 is *next* <br> here.\n\n").arg(chapter);
        for (int section = 1; section <= 5; ++section) {
            document += QStringLiteral("## Section %1.%2\n\n").arg(chapter).arg(section);
            for (int paragraph = 0; paragraph < 8; ++paragraph)
                document += sentence(60 + random.bounded(80)) + QStringLiteral("\n\n");
            for (int item = 0; item < 5; ++item)
                document += QStringLiteral("- ") + sentence(12) + QLatin1Char('\n');
            document += QStringLiteral("\n| Name | Value | Note |\n|---|---|---|\n");
            for (int row = 0; row < 6; ++row)
                document += QStringLiteral("| %1 | %2 | %3 |\n").arg(words.at(random.bounded(words.size()))).arg(row).arg(sentence(5));
            document += QStringLiteral("\n```python\nfor i in range(10):\n    print(i)\n```\n\n");
        }
    }
    return document.toUtf8();
}

struct Fixture {
    QString markdown;
    QString marked;
    QString docx;
    Fixture()
    {
        markdown = benchFolder().filePath("report.md");
        QFile file(markdown);
        file.open(QIODevice::WriteOnly);
        file.write(longMarkdown(20, false));
        file.close();
        marked = benchFolder().filePath("marked.md");
        QFile markedFile(marked);
        markedFile.open(QIODevice::WriteOnly);
        markedFile.write(longMarkdown(20, true));
        markedFile.close();
        docx = benchFolder().filePath("report.docx");
        QProcess::execute("pandoc", {"-o", docx, markdown});
    }
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

// The filter for `writer`, written where pandoc reads it.
QString filterFile(const QString &writer)
{
    const QString path = benchFolder().filePath(writer + "-filter.lua");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(PandocTextFilter::filter());
    return path;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One pandoc run as the runner starts it, with or without the filter: its
// wall and CPU seconds.
std::pair<double, double> runPandocOnce(const QString &reader, const QString &writer, const QString &input,
                                        const QString &filter)
{
    QStringList arguments{"--from", reader, "--to", writer, "--standalone", "--resource-path", benchFolder().path()};
    if (PandocLineStarts::lineOriented(writer))
        arguments << "--wrap=none";
    if (!filter.isEmpty())
        arguments << "--lua-filter" << filter;
    arguments << "--output" << benchFolder().filePath("result." + writer) << input;
    const double cpu = childrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QProcess pandoc;
    pandoc.start("pandoc", arguments);
    pandoc.waitForFinished(-1);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), childrenCpuSeconds() - cpu};
}

enum class Source { markdown, marked, docx };

QString sourceFile(Source source)
{
    Fixture &fixture = Fixture::shared();
    return source == Source::docx ? fixture.docx : source == Source::marked ? fixture.marked : fixture.markdown;
}

void BM_FilterCost(benchmark::State &state, const char *reader, const char *writer, Source source)
{
    const QString input = sourceFile(source);
    const QString filter = filterFile(writer);
    double plainWall = 0, plainCpu = 0, filteredWall = 0, filteredCpu = 0;
    bool plainFirst = true;
    for (auto _ : state) {
        // In turn first and second, so that neither run gains by following
        // the other.
        std::pair<double, double> plainRun, filteredRun;
        if (plainFirst) {
            plainRun = runPandocOnce(reader, writer, input, QString());
            filteredRun = runPandocOnce(reader, writer, input, filter);
        } else {
            filteredRun = runPandocOnce(reader, writer, input, filter);
            plainRun = runPandocOnce(reader, writer, input, QString());
        }
        plainFirst = !plainFirst;
        const auto [wall, cpu] = plainRun;
        const auto [filtered, filteredCpuSeconds] = filteredRun;
        plainWall += wall;
        plainCpu += cpu;
        filteredWall += filtered;
        filteredCpu += filteredCpuSeconds;
        state.SetIterationTime(filtered);
    }
    state.counters["plain_wall_s"] = benchmark::Counter(plainWall, benchmark::Counter::kAvgIterations);
    state.counters["filtered_wall_s"] = benchmark::Counter(filteredWall, benchmark::Counter::kAvgIterations);
    state.counters["filter_wall_ratio"] = filteredWall / plainWall;
    state.counters["filter_cpu_ratio"] = filteredCpu / plainCpu;
}

void BM_PandocRoute(benchmark::State &state, const char *from, const char *to, Source source)
{
    const QString input = sourceFile(source);
    const QString output = benchFolder().filePath(QStringLiteral("route.%1").arg(to));
    for (auto _ : state) {
        ConversionEngine::runPandoc(from, to, input, output, StepContext{});
        state.PauseTiming();
        QFile::remove(output);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_FilterCost, md_to_org, "markdown", "org", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_rst, "markdown", "rst", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_FilterCost, docx_to_rst, "docx", "rst", Source::docx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, marked_md_to_org, "markdown", "org", Source::marked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_FilterCost, marked_md_to_rst, "markdown", "rst", Source::marked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_asciidoc, "markdown", "asciidoc", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_ms, "markdown", "ms", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_texinfo, "markdown", "texinfo", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_xwiki, "markdown", "xwiki", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_docbook, "markdown", "docbook", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_rtf, "markdown", "rtf", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FilterCost, md_to_html, "markdown", "html", Source::markdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_PandocRoute, md_to_org, "md", "org", Source::markdown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PandocRoute, md_to_rst, "md", "rst", Source::markdown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PandocRoute, docx_to_rst, "docx", "rst", Source::docx)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
