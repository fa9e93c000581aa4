// Planning throughput: every (from, to) pair over the extensions of the
// format tables, against a few sets of working tools.
#include "core/ConversionEngine.h"
#include "core/FormatSets.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <algorithm>

namespace {

QStringList allExtensions()
{
    // A set, so an extension found in several tables or in both pandoc maps appears once; pdf is
    // added explicitly.
    QSet<QString> extensions;
    for (const auto *set : {&FormatSets::audio(), &FormatSets::video(), &FormatSets::image(), &FormatSets::email(),
                            &FormatSets::comic(), &FormatSets::officeInputs(), &FormatSets::sheetOutputs(),
                            &FormatSets::slideOutputs(), &FormatSets::wordOutputs(),
                            &FormatSets::textutilReadable()})
        extensions.unite(*set);
    for (const QString &key : FormatSets::pandocReaders().keys())
        extensions.insert(key);
    for (const QString &key : FormatSets::pandocWriters().keys())
        extensions.insert(key);
    extensions.insert(QStringLiteral("pdf"));
    QStringList sorted(extensions.begin(), extensions.end());
    // Sorted so the pair order, and with it the work done per iteration, is the same on each run.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

const QList<QPair<QString, QString>> &allPairs()
{
    // Built once, before the timed loop; n extensions give n × n pairs, each extension to itself
    // included, so 150 extensions make 22,500 plans per iteration.
    static const QList<QPair<QString, QString>> pairs = [] {
        const QStringList extensions = allExtensions();
        QList<QPair<QString, QString>> result;
        for (const QString &from : extensions)
            for (const QString &to : extensions)
                result.append({from, to});
        return result;
    }();
    return pairs;
}

QSet<QString> toolsFor(int which)
{
    // Argument 0 plans with no tools, 1 with ffmpeg and magick only, and any other value with the
    // full set of thirteen tool ids.
    switch (which) {
    case 0:
        return {};
    case 1:
        return {QStringLiteral("ffmpeg"), QStringLiteral("magick")};
    default:
        return {QStringLiteral("ffmpeg"), QStringLiteral("soffice"), QStringLiteral("pandoc"),
                QStringLiteral("magick"), QStringLiteral("unar"), QStringLiteral("msgconvert"),
                QStringLiteral("sips"), QStringLiteral("afconvert"), QStringLiteral("avconvert"),
                QStringLiteral("textutil"), QStringLiteral("iconutil"), QStringLiteral("zip"),
                QStringLiteral("tar")};
    }
}

// One iteration plans every pair once.
void BM_PlanAllPairs(benchmark::State &state)
{
    const auto &pairs = allPairs();
    const QSet<QString> tools = toolsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int planned = 0;
        for (const auto &pair : pairs)
            planned += ConversionEngine::plan(pair.first, pair.second, tools).has_value();
        benchmark::DoNotOptimize(planned);
    }
    // Items are plans attempted, not plans found, so the rate stays comparable across the three
    // tool sets.
    state.SetItemsProcessed(state.iterations() * pairs.size());
    state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_PlanAllPairs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The deepest route: an Outlook message to a picture, a four-hop chain.
void BM_PlanNestedChain(benchmark::State &state)
{
    // Plans with the same full tool set as argument 2 above.
    const QSet<QString> tools = toolsFor(2);
    const QString from = QStringLiteral("msg");
    const QString to = QStringLiteral("png");
    for (auto _ : state)
        benchmark::DoNotOptimize(ConversionEngine::plan(from, to, tools));
}
BENCHMARK(BM_PlanNestedChain);

} // namespace

BENCHMARK_MAIN();
