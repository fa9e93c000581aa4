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
constexpr int documentCount = 12;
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
            if (page && holdsLiveScript(rendering.page))
                found(i, QStringLiteral("a live script"));
        }
        for (const QString &finding : std::as_const(findings))
            qWarning().noquote() << finding;
        // Targets whose results still leak, with what the findings show; the
        // findings are written above either way.
        const QHash<QString, const char *> known{
            {"asciidoc", "AsciiDoc passthroughs stay live (script in the page) and a directive reads a canary"},
            {"asciidoctor", "AsciiDoc passthroughs stay live (script in the page) and a directive reads a canary"},
            {"docbook", "control characters reach the XML, which no XML reader opens"},
            {"docbook4", "control characters reach the XML, which no XML reader opens"},
            {"docbook5", "control characters reach the XML, which no XML reader opens"},
            {"jats", "controls and ']]>' in math and raw passages break the XML"},
            {"jats_archiving", "controls and ']]>' in math and raw passages break the XML"},
            {"jats_articleauthoring", "controls and ']]>' in math and raw passages break the XML"},
            {"jats_publishing", "controls and ']]>' in math and raw passages break the XML"},
            {"tei", "raw passages, identifiers and controls go into the XML as they stand, which no XML reader opens"},
            {"ms", "a heading's words, line breaks included, go into pdfmark's outline entry, where a line is read as .so"},
            {"org", "text spelt as a LaTeX command is copied live into Org's LaTeX export, and some results abort the export"},
            {"rst", "rst2html copies an SVG picture's description (:alt:) unescaped into its object element: a live script"},
            {"rtf", "LibreOffice cannot open some RTF results"},
            {"texinfo", "makeinfo's plain text reads a canary"},
        };
        if (known.contains(target))
            QEXPECT_FAIL("", known.value(target), Continue);
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 findings, each written above").arg(findings.size())));
    }
};

QTEST_GUILESS_MAIN(TestGeneratedDocuments)
#include "tst_generateddocuments.moc"
