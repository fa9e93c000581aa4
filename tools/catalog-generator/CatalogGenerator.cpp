/*
 * Builds the conversion catalog by pairing every known extension with every other and asking the
 * route planner about each pair. A pair can become a same-format re-encode, a direct hop, or a
 * breadth-first route through a fixed list of intermediate formats. formatClass and sensibleHop
 * decide which pairs are considered at all. hopPlans combines that rule with
 * ConversionEngine::plan and the engineCannot exclusions, and both generate and multiStageRoute
 * depend on it. Every planner call receives the same cached set of all tool ids, so routes are
 * planned as though each defined tool were present. toJson only formats a catalog that generate
 * has already built.
 */
#include "CatalogGenerator.h"

#include "core/ConversionEngine.h"
#include "core/FormatSets.h"
#include "core/catalog/ConversionCategory.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <algorithm>

namespace {

// formatClass returns these exact strings, and categoryWords and makeConversion compare against
// them, so they are also the values written to the catalog.
const QString kAudio = QStringLiteral("audio");
const QString kVideo = QStringLiteral("video");
const QString kImage = QStringLiteral("image");
const QString kDocument = QStringLiteral("document");
const QString kEmail = QStringLiteral("email");
const QString kComic = QStringLiteral("comic");
const QString kPdf = QStringLiteral("pdf");

// Tried in this order at each length: HTML keeps the most of a document's
// structure, PDF keeps its layout.
const QStringList kIntermediates = {QStringLiteral("html"), QStringLiteral("pdf"), QStringLiteral("png"),
                                    QStringLiteral("md"),   QStringLiteral("txt"), QStringLiteral("wav"),
                                    QStringLiteral("eml")};
// This counts hops, not formats: three hops allow at most two intermediates, as in source, html,
// pdf, target.
constexpr int kMaxHops = 3;

const QSet<QString> &allTools()
{
    // Built once, on first use, from every engine tool definition, and shared by every planner
    // call in this file.
    static const QSet<QString> tools = [] {
        QSet<QString> ids;
        for (const EngineTool &tool : EngineTool::definitions())
            ids.insert(tool.id);
        return ids;
    }();
    return tools;
}

bool isAudio(const QString &ext)
{
    // Any of the three audio tables is enough, so an extension that only the afconvert tables list
    // still counts as audio.
    return FormatSets::audio().contains(ext) || FormatSets::afconvertReadable().contains(ext)
        || FormatSets::afconvertWritable().contains(ext);
}

// Image targets for a source of another class.
bool isPictureTarget(const QString &ext)
{
    return FormatSets::stillImages().contains(ext) || ext == QLatin1String("gif");
}

// Pandoc output flavours that are written to files of other extensions
// (x.html, x.xml, x.md, x.txt): formats of the tables, never offered as a
// conversion's end.
bool isPandocFlavour(const QString &ext)
{
    static const QSet<QString> flavours = {
        QStringLiteral("asciidoctor"),    QStringLiteral("commonmark"),           QStringLiteral("commonmark_x"),
        QStringLiteral("docbook4"),       QStringLiteral("docbook5"),             QStringLiteral("dzslides"),
        QStringLiteral("epub2"),          QStringLiteral("epub3"),                QStringLiteral("gfm"),
        QStringLiteral("haddock"),        QStringLiteral("jats_archiving"),       QStringLiteral("jats_articleauthoring"),
        QStringLiteral("jats_publishing"), QStringLiteral("jira"),                QStringLiteral("markua"),
        QStringLiteral("native"),         QStringLiteral("opendocument"),         QStringLiteral("phpextra"),
        QStringLiteral("plain"),          QStringLiteral("revealjs"),             QStringLiteral("s5"),
        QStringLiteral("slideous"),       QStringLiteral("slidy"),
    };
    return flavours.contains(ext);
}

// Known only to pandoc: a text dialect rather than a format users convert
// through other formats.
bool isPandocOnly(const QString &ext)
{
    // This is purely a table lookup: anything classed document that is not pdf and that no office
    // or text-system table names is treated as pandoc-only.
    return CatalogGenerator::formatClass(ext) == kDocument && ext != kPdf && !FormatSets::officeInputs().contains(ext)
        && !FormatSets::wordOutputs().contains(ext) && !FormatSets::sheetOutputs().contains(ext)
        && !FormatSets::slideOutputs().contains(ext) && !FormatSets::textutilReadable().contains(ext)
        && !FormatSets::textutilWritable().contains(ext);
}

// Whether a conversion between the two formats is worth offering: a
// sensible hop, or a document or e-mail to a picture through a PDF.
bool sensiblePair(const QString &from, const QString &to)
{
    if (CatalogGenerator::sensibleHop(from, to))
        return true;
    const QString a = CatalogGenerator::formatClass(from);
    // A document may reach a picture only through an intermediate, because sensibleHop lets
    // documents go only to documents. A route such as docx, pdf, png can satisfy that, since pdf
    // may go to pictures.
    return a == kDocument && !isPandocOnly(from) && isPictureTarget(to);
}

// Hops the planner gives to an engine that cannot perform them whatever
// its build: FFmpeg has neither a muxer nor a demuxer for PAF sound files
// (its "paf" is an unrelated game video format), and ImageMagick has no
// reader for Apple icons. Routes look for a way around them.
bool engineCannot(const QString &from, const QString &to, const StepPlan &plan)
{
    // A chain runner performs several hops itself, so each inner hop is planned again and checked
    // recursively. An inner hop that no longer plans also rejects the whole chain.
    const StepRunner::Kind kind = plan.runner().kind;
    if (kind == StepRunner::Kind::chain) {
        const QStringList &hops = plan.runner().extensions;
        for (qsizetype i = 0; i + 1 < hops.size(); ++i) {
            const auto inner = ConversionEngine::plan(hops[i], hops[i + 1], allTools());
            if (!inner || engineCannot(hops[i], hops[i + 1], *inner))
                return true;
        }
        return false;
    }
    if (kind == StepRunner::Kind::ffmpeg)
        return from == QLatin1String("paf") || to == QLatin1String("paf");
    if (kind == StepRunner::Kind::magick)
        return from == QLatin1String("icns");
    return false;
}

bool hopPlans(const QString &from, const QString &to)
{
    if (!CatalogGenerator::sensibleHop(from, to))
        return false;
    // The class rule is checked first, so the planner is only asked about pairs that could be
    // offered. A plan that exists but hits an engine exclusion counts as no plan.
    const auto plan = ConversionEngine::plan(from, to, allTools());
    return plan && !engineCannot(from, to, *plan);
}

// Shortest route from `source` to `target` through the intermediates, every
// hop sensible and planned; empty when there is none.
QStringList multiStageRoute(const QString &source, const QString &target)
{
    // A picture keeps to pictures: PNG first, before any page format.
    QStringList intermediates = kIntermediates;
    // indexOf is safe here because png is always in kIntermediates. For an image source the order
    // becomes png, html, pdf, md, txt, wav, eml.
    if (CatalogGenerator::formatClass(source) == kImage)
        intermediates.move(intermediates.indexOf(QStringLiteral("png")), 0);
    // This is a breadth-first search by route length: each round extends every route from the
    // previous round by one intermediate. The first completed route therefore has the fewest hops,
    // and ties go to frontier order, then intermediate order.
    QList<QStringList> frontier = {{source}};
    for (int hops = 2; hops <= kMaxHops; ++hops) {
        QList<QStringList> next;
        for (const QStringList &route : std::as_const(frontier)) {
            for (const QString &via : std::as_const(intermediates)) {
                // Skipping formats already on the route prevents loops. Skipping the target is
                // needed because a direct hop to it is tried in generate before this function is
                // called.
                if (route.contains(via) || via == target || !hopPlans(route.last(), via))
                    continue;
                QStringList longer = route;
                longer.append(via);
                // Returning at the first route that completes, rather than finishing the round, is
                // what makes intermediate order a preference.
                if (hopPlans(via, target)) {
                    longer.append(target);
                    return longer;
                }
                next.append(longer);
            }
        }
        // Routes that could not reach the target become the next frontier. If the last round also
        // fails, the pair gets no route.
        frontier = next;
    }
    return {};
}

// Each hop is planned again here only to read its tool requirements. Callers pass routes whose
// hops have already planned, and plan is dereferenced on that basis.
Conversion makeConversion(const QString &source, const QString &target, const QStringList &route, ConversionKind kind)
{
    Conversion c;
    c.id = source + QStringLiteral("-to-") + target;
    c.source = source;
    c.target = target;
    c.route = route;
    c.kind = kind;
    const QString sourceClass = CatalogGenerator::formatClass(source);
    // A comic going to pdf and pdf going to a comic both land in comic. A video going to an audio
    // format lands in video, the source's class.
    c.category = (sourceClass == kComic || CatalogGenerator::formatClass(target) == kComic) ? kComic : sourceClass;
    // A route of three formats is two steps.
    c.steps = route.size() - 1;
    for (qsizetype i = 0; i + 1 < route.size(); ++i) {
        const auto plan = ConversionEngine::plan(route[i], route[i + 1], allTools());
        for (const StepToolRequirement &requirement : plan->requirements())
            c.requiresMacApp = c.requiresMacApp || requirement.toolID == QLatin1String("soffice");
    }
    return c;
}

// Unlike formatClass, this can give a format several words; a format listed in both the video and
// audio tables gets both. Only a format in none of the five tables becomes document.
QStringList categoryWords(const QString &ext)
{
    QStringList words;
    if (isAudio(ext))
        words << kAudio;
    if (FormatSets::video().contains(ext))
        words << kVideo;
    if (FormatSets::image().contains(ext))
        words << kImage;
    if (FormatSets::email().contains(ext))
        words << kEmail;
    if (FormatSets::comic().contains(ext))
        words << kComic;
    if (words.isEmpty())
        words << kDocument;
    return words;
}

} // namespace

// The result is the union of every table plus pdf, which is added explicitly. The
// afconvert-writable and pandoc tables are maps, so only their keys count. Sorting fixes the order
// of the format list and of generate's nested loops.
QStringList CatalogGenerator::extensions()
{
    QSet<QString> all;
    for (const ExtensionSet *set :
         {&FormatSets::audio(), &FormatSets::video(), &FormatSets::image(), &FormatSets::email(), &FormatSets::comic(),
          &FormatSets::afconvertReadable(), &FormatSets::officeInputs(), &FormatSets::wordOutputs(),
          &FormatSets::sheetOutputs(), &FormatSets::slideOutputs(), &FormatSets::textutilReadable(),
          &FormatSets::textutilWritable()})
        all.unite(*set);
    for (const QString &key : FormatSets::afconvertWritable().keys())
        all.insert(key);
    for (const QString &key : FormatSets::pandocReaders().keys())
        all.insert(key);
    for (const QString &key : FormatSets::pandocWriters().keys())
        all.insert(key);
    all.insert(kPdf);
    QStringList sorted(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The checks run in priority order, so an extension in several tables takes the first match; a
// comic that is also an image stays comic.
QString CatalogGenerator::formatClass(const QString &ext)
{
    if (FormatSets::comic().contains(ext))
        return kComic;
    if (FormatSets::email().contains(ext))
        return kEmail;
    if (FormatSets::image().contains(ext))
        return kImage;
    if (FormatSets::video().contains(ext))
        return kVideo;
    if (isAudio(ext))
        return kAudio;
    return kDocument;
}

bool CatalogGenerator::sensibleHop(const QString &from, const QString &to)
{
    const QString a = formatClass(from);
    const QString b = formatClass(to);
    if (a == kAudio)
        return b == kAudio;
    if (a == kVideo)
        return b == kVideo || b == kAudio || (b == kImage && isPictureTarget(to));
    if (a == kImage)
        return b == kImage || to == kPdf || to == QLatin1String("html");
    if (a == kEmail)
        return b == kEmail || b == kDocument || (b == kImage && isPictureTarget(to));
    if (a == kComic)
        return b == kComic || to == kPdf || (b == kImage && isPictureTarget(to));
    // pdf is itself classed document, so it must be tested before the general document rule below
    // to be allowed to reach pictures and comics.
    if (from == kPdf)
        return b == kDocument || b == kComic || (b == kImage && isPictureTarget(to));
    // An outline keeps only headings, and a table has none: it would be empty.
    if ((from == QLatin1String("csv") || from == QLatin1String("tsv")) && to == QLatin1String("opml"))
        return false;
    // Every other document goes only to documents. pdf counts as a document, so document to pdf
    // passes here.
    return b == kDocument;
}

ConversionCatalog CatalogGenerator::generate() const
{
    const QStringList all = extensions();
    ConversionCatalog catalog;
    for (const QString &ext : all)
        catalog.formats.append(SupportedFormat{ext, ext, categoryWords(ext)});

    QList<Conversion> conversions;
    for (const QString &source : all) {
        for (const QString &target : all) {
            // sameFormat also matches alias pairs, so jpg to jpeg is handled here. Only media
            // classes are planned. A plan whose runner merely copies the file is dropped, and so
            // is a hop the engine cannot perform.
            if (ConversionEngine::sameFormat(source, target)) {
                const QString cls = formatClass(source);
                const auto plan = (cls == kAudio || cls == kVideo || cls == kImage) && CatalogGenerator::sensibleHop(source, target)
                    ? ConversionEngine::plan(source, target, allTools())
                    : std::nullopt;
                if (plan && plan->runner().kind != StepRunner::Kind::copy && !engineCannot(source, target, *plan))
                    conversions.append(makeConversion(source, target, {source, target}, ConversionKind::same));
                continue;
            }
            // Flavours are pandoc's own business.
            if (isPandocFlavour(source) || isPandocFlavour(target))
                continue;
            // A direct hop wins even when a multi-stage route would also exist. The sensiblePair
            // and pandoc-only filters below apply only to multi-stage routes.
            if (hopPlans(source, target)) {
                conversions.append(makeConversion(source, target, {source, target}, ConversionKind::direct));
                continue;
            }
            if (!sensiblePair(source, target) || isPandocOnly(source) || isPandocOnly(target))
                continue;
            const QStringList route = multiStageRoute(source, target);
            if (!route.isEmpty())
                conversions.append(makeConversion(source, target, route, ConversionKind::multiStage));
        }
    }

    // Category order of the sidebar, then source, then target.
    const auto rank = [](const Conversion &c) { return int(conversionCategoryFromCatalogValue(c.category)); };
    // stable_sort keeps the source-then-target order that the sorted nested loops produced within
    // each category, so only the category rank reorders records.
    std::stable_sort(conversions.begin(), conversions.end(),
                     [&](const Conversion &x, const Conversion &y) { return rank(x) < rank(y); });
    catalog.conversions = conversions;

    CatalogMetadata &m = catalog.metadata;
    m.sourceURL = QStringLiteral("tools/catalog-generator");
    m.sourceChunkURL = QStringLiteral("src/core/FormatSets.cpp");
    // extractedAt holds the build's version string, compiled in from VELMORA_VERSION, rather than
    // a time.
    m.extractedAt = QStringLiteral("Velmora " VELMORA_VERSION);
    m.recordCount = conversions.size();
    // Same-format records count toward neither directRecords nor multiStageRecords, so those two
    // can sum to less than recordCount.
    m.advertisedTotal = conversions.size();
    QSet<QString> pairs;
    for (const Conversion &c : std::as_const(conversions)) {
        m.directRecords += c.kind == ConversionKind::direct ? 1 : 0;
        m.multiStageRecords += c.kind == ConversionKind::multiStage ? 1 : 0;
        // These are ordered pairs, so a to b and b to a count separately.
        pairs.insert(c.source + QLatin1Char('>') + c.target);
    }
    m.uniquePairCount = pairs.size();
    return catalog;
}

QByteArray CatalogGenerator::toJson(const ConversionCatalog &catalog)
{
    using ordered = nlohmann::ordered_json;
    const auto text = [](const QString &s) { return s.toStdString(); };
    const auto list = [&](const QStringList &l) {
        ordered array = ordered::array();
        for (const QString &s : l)
            array.push_back(text(s));
        return array;
    };
    const CatalogMetadata &m = catalog.metadata;
    const ordered metadata = {{"sourceURL", text(m.sourceURL)},
                              {"sourceChunkURL", text(m.sourceChunkURL)},
                              {"extractedAt", text(m.extractedAt)},
                              {"advertisedTotal", m.advertisedTotal},
                              {"recordCount", m.recordCount},
                              {"directRecords", m.directRecords},
                              {"multiStageRecords", m.multiStageRecords},
                              {"uniquePairCount", m.uniquePairCount}};
    // The JSON is assembled by hand around per-record dumps so that each format and each
    // conversion sits on its own line. ordered_json keeps keys in insertion order.
    std::string out = "{\n  \"metadata\": " + metadata.dump() + ",\n  \"formats\": [";
    for (qsizetype i = 0; i < catalog.formats.size(); ++i) {
        const SupportedFormat &f = catalog.formats[i];
        const ordered record = {{"id", text(f.id)}, {"ext", text(f.ext)}, {"categories", list(f.categories)}};
        // Only the first record is written without a leading comma, so records a and b come out as
        // a newline and a, then a comma, a newline and b.
        out += (i ? ",\n    " : "\n    ") + record.dump();
    }
    out += "\n  ],\n  \"conversions\": [";
    for (qsizetype i = 0; i < catalog.conversions.size(); ++i) {
        const Conversion &c = catalog.conversions[i];
        const ordered record = {{"id", text(c.id)},          {"source", text(c.source)},
                                {"target", text(c.target)},  {"route", list(c.route)},
                                {"kind", text(rawValue(c.kind))}, {"category", text(c.category)},
                                {"steps", c.steps},          {"requiresMacApp", c.requiresMacApp}};
        out += (i ? ",\n    " : "\n    ") + record.dump();
    }
    out += "\n  ]\n}\n";
    return QByteArray::fromStdString(out);
}
