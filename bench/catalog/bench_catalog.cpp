// Support assessment and readiness counting over a catalog-sized list of
// conversions (goal: readiness of 2,000 conversions under 5 ms).
#include "core/FormatSets.h"
#include "core/catalog/CatalogStore.h"
#include "core/SupportAssessment.h"
#include "core/catalog/CatalogReadinessSummary.h"
#include "core/catalog/ConversionReadiness.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <algorithm>

namespace {

// 2,000 conversions over the media, image and document extensions: one- and
// two-hop routes, as a catalog has them.
const QList<Conversion> &syntheticConversions()
{
    static const QList<Conversion> conversions = [] {
        QSet<QString> set;
        // The union drops extensions shared by several tables; pdf is added after it, so the list
        // is never empty and the modulo below never divides by zero.
        for (const auto *table : {&FormatSets::audio(), &FormatSets::video(), &FormatSets::image(),
                                  &FormatSets::officeInputs(), &FormatSets::comic(), &FormatSets::email()})
            set.unite(*table);
        set.insert(QStringLiteral("pdf"));
        QStringList extensions(set.begin(), set.end());
        // QSet iteration order is unspecified, so sorting makes the generated pairs the same on
        // every run.
        std::sort(extensions.begin(), extensions.end());
        QList<Conversion> result;
        // Each value of i adds exactly one conversion, so the loop ends at exactly 2,000 entries
        // whatever the number of extensions.
        for (qsizetype i = 0; result.size() < 2000; ++i) {
            const QString &from = extensions[i % extensions.size()];
            // The i / n term shifts the target by one on each full pass over the sources, so
            // passes do not repeat the same pairs: with 100 extensions, i = 3 gives target 21 and
            // i = 103 gives target 22, both from source 3. Source and target may coincide.
            const QString &to = extensions[(i * 7 + i / extensions.size()) % extensions.size()];
            Conversion c;
            c.id = from + QStringLiteral("-to-") + to + QString::number(i);
            c.source = from;
            c.target = to;
            // Every fourth conversion (i = 0, 4, 8, ...) goes through pdf, which gives a
            // three-entry route and two steps; the rest take one step.
            c.route = i % 4 == 0 ? QStringList{from, QStringLiteral("pdf"), to} : QStringList{from, to};
            c.kind = c.route.size() > 2 ? ConversionKind::multiStage : ConversionKind::direct;
            c.steps = c.route.size() - 1;
            result.append(c);
        }
        return result;
    }();
    return conversions;
}

const QSet<QString> &workingTools()
{
    static const QSet<QString> tools = [] {
        // Built once and returned by reference, so the repeated calls inside readiness cost only a
        // lookup.
        QSet<QString> set = EngineTool::systemToolIDs();
        set.insert(QStringLiteral("ffmpeg"));
        set.insert(QStringLiteral("magick"));
        return set;
    }();
    return tools;
}

// The readiness of one conversion as the application model computes it: one
// assessment against the working tools, one against the system tools alone.
ConversionReadiness readiness(const Conversion &conversion)
{
    const auto assessment = ConversionEngine::supportAssessment(conversion, workingTools());
    qint64 missing = 0;
    // Counts each requirement whose tool is not in the working set, once per requirement.
    for (const ConversionToolRequirement &requirement : assessment.requirements)
        missing += workingTools().contains(requirement.tool.id) ? 0 : 1;
    // Against the system tools alone, a conversion counts as built in only if it has no
    // unsupported step and each of its requirements is a system tool.
    const auto system = ConversionEngine::supportAssessment(conversion, EngineTool::systemToolIDs());
    bool builtIn = system.unsupportedSteps.isEmpty();
    for (const ConversionToolRequirement &requirement : system.requirements)
        builtIn = builtIn && requirement.tool.isSystemTool;
    const qint64 unsupported = assessment.unsupportedSteps.size();
    // Ready means no missing tool and no unsupported step in the assessment against the working
    // tools.
    return ConversionReadiness{missing == 0 && unsupported == 0, missing, unsupported, builtIn};
}

void BM_SupportAssessment2000(benchmark::State &state)
{
    const auto &conversions = syntheticConversions();
    for (auto _ : state)
        for (const Conversion &conversion : conversions)
            benchmark::DoNotOptimize(ConversionEngine::supportAssessment(conversion, workingTools()));
    state.SetItemsProcessed(state.iterations() * conversions.size());
}
BENCHMARK(BM_SupportAssessment2000)->Unit(benchmark::kMillisecond);

void BM_Readiness2000(benchmark::State &state)
{
    const auto &conversions = syntheticConversions();
    for (auto _ : state) {
        CatalogReadinessSummary summary;
        for (const Conversion &conversion : conversions) {
            const ConversionReadiness r = readiness(conversion);
            ++summary.total;
            // The order of the tests decides the bucket: an unsupported step wins over a missing
            // engine, and built-in is counted only among ready conversions.
            if (r.unsupportedStepCount > 0)
                ++summary.unsupported;
            else if (r.missingToolCount == 0)
                ++summary.ready, summary.builtIn += r.builtIn ? 1 : 0;
            else
                ++summary.missingEngine;
        }
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * conversions.size());
}
BENCHMARK(BM_Readiness2000)->Unit(benchmark::kMillisecond);

// The shipped catalog read through the application's lookup, then the
// readiness of every conversion (goal: together under 10 ms).
void BM_LoadShippedCatalogAndReadiness(benchmark::State &state)
{
    qint64 conversions = 0;
    for (auto _ : state) {
        // The load sits inside the timed loop, so each iteration includes reading the catalog.
        const ConversionCatalog catalog = CatalogStore::load();
        CatalogReadinessSummary summary;
        for (const Conversion &conversion : catalog.conversions) {
            const ConversionReadiness r = readiness(conversion);
            summary.ready += r.isReady ? 1 : 0;
        }
        benchmark::DoNotOptimize(summary);
        conversions = catalog.conversions.size();
    }
    state.counters["conversions"] = double(conversions);
}
BENCHMARK(BM_LoadShippedCatalogAndReadiness)->Unit(benchmark::kMillisecond);

void BM_LoadShippedCatalog(benchmark::State &state)
{
    // Times the load alone; subtracting this from the benchmark above gives the readiness cost
    // over the shipped catalog.
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogStore::load());
}
BENCHMARK(BM_LoadShippedCatalog)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
