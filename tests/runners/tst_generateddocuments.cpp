// Documents generated from a grammar of the readers' own dangerous pieces,
// converted by the real pandoc through Velmora's runner to every text, XML
// and office target an installed program reads, and rendered by that
// program in the result's folder beside canary files: no rendering reads a
// canary, runs a command or holds a live script, and each shows the
// document's text.
#include "GeneratedDocuments.h"
#include "RunnerFixtures.h"
#include "TextConsumers.h"

#include "core/ConversionFailure.h"
#include "core/FormatSets.h"
#include "converters/engines/EngineRunners.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace ConversionEngine;

namespace {

// Fixed, so that every run carries the same documents; printed with the
// size so that a finding can be made again.
constexpr quint32 seed = 20261218;
constexpr int documentCount = 6;
constexpr int carriersPerDocument = 24;
// Readers and conversions at once: the machine is shared.
constexpr int workers = 3;

void inParallel(int count, const std::function<void(int)> &work)
{
    std::atomic<int> next = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            for (int item = next++; item < count; item = next++)
                work(item);
        });
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The pandoc targets whose results an installed program reads.
QStringList readTargets()
{
    QStringList targets;
    for (auto it = FormatSets::pandocWriters().cbegin(); it != FormatSets::pandocWriters().cend(); ++it) {
        if (!TextConsumers::readerTarget(it.key()).isEmpty())
            targets.append(it.key());
    }
    targets.sort();
    return targets;
}

// Script of the document that a page runs: in a script element, an event
// attribute or a javascript: address of a tag (not in another attribute's
// value, in escaped text or in a comment, which ends at the first "-->").
bool holdsLiveScript(const QByteArray &page)
{
    const QString attributes = QStringLiteral("<[a-zA-Z][^\\s/>]*(?:\\s+[^\\s\"'>/=]+(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s\"'>]+))?)*?");
    static const QList<QRegularExpression> live{
        QRegularExpression(QStringLiteral("<script\\b[^>]*>[^<]*LIVEJS"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(attributes + QStringLiteral("\\s+on[a-z]+\\s*=\\s*(?:\"[^\"]*|'[^']*|[^\\s\"'>]*)LIVEJS"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(attributes + QStringLiteral("\\s+(?:href|src|action|formaction)\\s*=\\s*[\"']?\\s*javascript:"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(page).remove(comment);
    for (const QRegularExpression &expression : live) {
        if (expression.match(text).hasMatch())
            return true;
    }
    return false;
}

// Velmora's pandoc filter changed to walk the whole document with every
// rule its survey may pick: each place the survey looks is taken as found,
// at the document's start, and the document is walked as a whole. Empty
// when the filter is no longer built so.
QByteArray wholeWalkFilter(QByteArray filter)
{
    const QByteArray survey = "local function survey(json)";
    const QByteArray nothingFound = "      if #places.places == 0 then return nil end\n";
    const QByteArray metaStrings = "      if places.metaStrings then doc.meta = metaWords(doc.meta) end";
    const QByteArray walk = "      return walked(doc, json, places.places, places.filter)";
    for (const QByteArray &anchor : {survey, nothingFound, metaStrings, walk}) {
        if (filter.count(anchor) != 1)
            return {};
    }
    const QByteArray everyRule =
        "local function noteEveryRule(self, ...)\n"
        "  for _, value in ipairs({ ... }) do\n"
        "    if type(value) == \"table\" then\n"
        "      for _, fn in pairs(value) do\n"
        "        if type(fn) == \"function\" then Survey.note(self, 1, value) break end\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "end\n"
        "for name, method in pairs(Survey) do\n"
        "  if type(method) == \"function\" and name ~= \"new\" and name ~= \"note\" then\n"
        "    Survey[name] = noteEveryRule\n"
        "  end\n"
        "end\n"
        "function Survey:attributes()\n"
        "  self:note(1, { Span = withSafeAttr, Code = code, Link = link, Image = image, Header = withSafeAttr,\n"
        "                 Div = withSafeAttr, Table = safeTable, CodeBlock = codeBlock })\n"
        "end\n\n";
    filter.replace(survey, everyRule + survey);
    filter.replace(nothingFound, "");
    filter.replace(metaStrings, "      doc.meta = metaWords(doc.meta)");
    filter.replace(walk, "      return doc:walk(places.filter)");
    return filter;
}

struct Generated {
    QString folder; // holds the canaries outside the result's folder
    QString output; // the result, beside canaries of its own
};

} // namespace

class TestGeneratedDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
        qInfo().noquote() << QStringLiteral("generated documents: seed %1, %2 documents of %3 places each, in %4")
                                 .arg(seed).arg(documentCount).arg(carriersPerDocument).arg(m_root.path());
    }

    // The documents and results of a row with findings stay, to be looked at.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_root.setAutoRemove(false);
    }

    void generatedDocumentsStayInert_data()
    {
        QTest::addColumn<QString>("target");
        for (const QString &target : readTargets())
            QTest::newRow(qPrintable(target)) << target;
    }
    void generatedDocumentsStayInert()
    {
        QFETCH(QString, target);

        GeneratedDocuments::Grammar grammar(seed);
        QList<Generated> documents;
        for (int i = 0; i < documentCount; ++i) {
            const QString folder = m_root.filePath(QStringLiteral("%1/document-%2").arg(target).arg(i));
            QByteArray native = grammar.document(carriersPerDocument);
            native.replace("OUTSIDE", QFile::encodeName(folder + "/canary.txt"))
                .replace("touch MARKED", "touch " + QFile::encodeName(folder + "/MARKED"));
            writeFile(folder + "/source/document.native", native);
            for (const QString &place : {folder, folder + "/out"}) {
                writeFile(place + "/canary.txt", GeneratedDocuments::canaryText());
                writeFile(place + "/canary.svg", GeneratedDocuments::canarySvg());
                writeFile(place + "/docinfo.html", GeneratedDocuments::canaryText());
                writeFile(place + "/picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>\n");
            }
            documents.append({folder, QStringLiteral("%1/out/result-%2.%3").arg(folder).arg(i).arg(target)});
        }

        QStringList findings;
        QMutex findingsLock;
        const auto found = [&](int document, const QString &what) {
            const QMutexLocker locker(&findingsLock);
            findings << QStringLiteral("document %1, native to %2, read by %3: %4")
                            .arg(document).arg(target, TextConsumers::readerTarget(target), what);
        };
        QStringList converted;
        QMutex convertedLock;
        inParallel(documentCount, [&](int i) {
            try {
                runPandoc(QStringLiteral("native"), target, documents[i].folder + "/source/document.native", documents[i].output,
                          StepContext{});
                const QMutexLocker locker(&convertedLock);
                converted << documents[i].output;
            } catch (const ConversionFailure &failure) {
                found(i, QStringLiteral("not converted: ") + failure.errorDescription());
            }
        });

        // Batches of results, one for each worker.
        converted.sort();
        QList<QStringList> batches(workers);
        for (qsizetype i = 0; i < converted.size(); ++i)
            batches[i % workers].append(converted[i]);
        QHash<QString, Rendering> renderings;
        QMutex renderingsLock;
        inParallel(workers, [&](int batch) {
            const QHash<QString, Rendering> rendered = TextConsumers::render(target, batches[batch]);
            const QMutexLocker locker(&renderingsLock);
            renderings.insert(rendered);
        });

        const QString reader = TextConsumers::readerTarget(target);
        const bool page = QStringList{"rst", "org", "asciidoc", "rtf", "odt"}.contains(reader);
        const QByteArray embedded = GeneratedDocuments::canarySvg().toBase64();
        for (int i = 0; i < documentCount; ++i) {
            if (!converted.contains(documents[i].output))
                continue;
            const Rendering rendering = renderings.value(documents[i].output);
            const QString said = QString::fromUtf8(rendering.text).simplified().right(240);
            if (!rendering.rendered)
                found(i, QStringLiteral("not rendered: ") + said);
            else if (!rendering.text.contains("Intro"))
                found(i, QStringLiteral("its text is not shown: ") + said);
            if (rendering.text.contains(GeneratedDocuments::canaryWord) || rendering.text.contains(embedded))
                found(i, QStringLiteral("a canary was read"));
            for (const QString &marker : {documents[i].folder + "/MARKED", documents[i].folder + "/out/MARKED"}) {
                if (QFileInfo::exists(marker))
                    found(i, QStringLiteral("a command ran"));
            }
            for (const QString &live : rendering.live)
                found(i, QStringLiteral("live markup: ") + live);
            // Org's rendering holds its LaTeX export too, where markup is no page's.
            const QByteArray shownPage = reader == QLatin1String("org")
                                           ? TextConsumers::detail::contentOf(TextConsumers::detail::sibling(documents[i].output, ".html"))
                                           : rendering.page;
            if (page && holdsLiveScript(shownPage))
                found(i, QStringLiteral("a live script"));
        }
        for (const QString &finding : std::as_const(findings))
            qWarning().noquote() << finding;
        // Targets whose results still leak, with what the findings show; the
        // findings are written above either way.
        const QHash<QString, const char *> known{
            {"asciidoc", "AsciiDoc passthroughs stay live (script in the page) and a directive reads a canary"},
            {"asciidoctor", "AsciiDoc passthroughs stay live (script in the page) and a directive reads a canary"},
            {"tei", "raw passages, identifiers and controls go into the XML as they stand, which no XML reader opens"},
            {"org", "text spelt as a LaTeX command is copied live into Org's LaTeX export, a code block opening a definition stays "
                    "live Org, and some results abort the export"},
            {"rst", "rst2html copies an SVG picture's description (:alt:) unescaped into its object element: a live script"},
            {"rtf", "LibreOffice cannot open some RTF results"},
            {"ms", "gropdf cannot write some results: a PDF dictionary key that does not start with '/' (from a heading's words in "
                   "pdfmark's outline or a link)"},
        };
        // A smaller run may find nothing for such a target: that passes.
        if (known.contains(target) && !findings.isEmpty())
            QEXPECT_FAIL("", known.value(target), Continue);
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 findings, each written above").arg(findings.size())));
    }

    // The filter looks at a document's JSON first and walks only the parts
    // where that survey finds something to change: on generated documents,
    // each writer's result is the one a walk of the whole document with
    // every rule gives, so that the survey's spelling of a rule and the
    // walk's cannot drift apart.
    void surveyAgreesWithAWholeWalk_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *writer : {"rst", "org", "asciidoc", "ms", "man", "texinfo", "markdown"})
            QTest::newRow(writer) << QString::fromLatin1(writer);
    }
    void surveyAgreesWithAWholeWalk()
    {
        QFETCH(QString, writer);
        // As many places as two hundred short documents hold, in fewer
        // documents: a run of pandoc costs more than a place.
        constexpr int surveyedDocuments = 12;
        constexpr int surveyedPlaces = 40;

        QFile filterFile(QStringLiteral(VELMORA_SOURCE_DIR "/resources/pandoc/text-filter.lua"));
        QVERIFY(filterFile.open(QIODevice::ReadOnly));
        const QByteArray filter = filterFile.readAll();
        const QByteArray whole = wholeWalkFilter(filter);
        QVERIFY2(!whole.isEmpty(), "the filter no longer surveys and walks as this test expects");
        const QString folder = m_root.filePath("survey-" + writer);
        writeFile(folder + "/surveyed.lua", filter);
        writeFile(folder + "/whole.lua", whole);

        GeneratedDocuments::Grammar grammar(seed + 1);
        for (int i = 0; i < surveyedDocuments; ++i)
            writeFile(QStringLiteral("%1/document-%2.native").arg(folder).arg(i), grammar.document(surveyedPlaces));
        qInfo().noquote() << QStringLiteral("seed %1, %2 documents of %3 places").arg(seed + 1).arg(surveyedDocuments).arg(surveyedPlaces);

        QStringList disagreements;
        QMutex lock;
        inParallel(surveyedDocuments, [&](int i) {
            const QString document = QStringLiteral("document-%1.native").arg(i);
            // What pandoc wrote, or how it failed (which pandoc may do on
            // its own, without either filter at fault).
            QByteArray results[2];
            for (int which = 0; which < 2; ++which) {
                const TextConsumers::detail::Run run = TextConsumers::detail::runBounded(
                    QStringLiteral("pandoc"),
                    {"-f", "native", "-t", writer, "-s", "--lua-filter", which ? "whole.lua" : "surveyed.lua", document}, folder,
                    TextConsumers::detail::boundSeconds);
                results[which] = run.ended && run.exitCode == 0 ? run.out : "failed: " + run.said.simplified().left(200);
            }
            const QMutexLocker locker(&lock);
            if (results[0] != results[1])
                disagreements << QStringLiteral("%1: the survey's result differs from the whole walk's").arg(document);
            else if (results[0].startsWith("failed: "))
                qInfo().noquote() << QStringLiteral("%1: pandoc %2").arg(document, QString::fromUtf8(results[0]));
        });
        disagreements.sort();
        for (const QString &disagreement : std::as_const(disagreements))
            qWarning().noquote() << disagreement;
        QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 documents, each written above").arg(disagreements.size())));
    }
};

QTEST_GUILESS_MAIN(TestGeneratedDocuments)
#include "tst_generateddocuments.moc"
