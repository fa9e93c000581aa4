// Runs the shipped catalog's conversions end to end through the driver with
// the tools of this machine: one small fixture per source format, every
// conversion whose route plans with the working tools, each into its own
// folder, the output checked to look like its target. Built once per slice
// of the catalog (SWEEP_SLICE) so that ctest runs the slices side by side.
#include "EndToEnd.h"
#include "SweepFixtures.h"

#include "core/ConversionEngine.h"
#include "core/catalog/CatalogStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kSheetSources = {"csv", "tsv", "xls", "xlsx", "xlsm", "ods", "ots", "fods"};
const QStringList kSlideSources = {"odp", "otp", "ppt", "pps", "pptx", "ppsx", "pptm", "fodp"};

bool usesOffice(const Conversion &c)
{
    return EndToEnd::routeTools(c).contains(QStringLiteral("soffice"));
}

// Whether the conversion belongs to this program's slice of the catalog.
bool inSlice(const Conversion &c, const QString &slice)
{
    if (slice == QLatin1String("audio") || slice == QLatin1String("video") || slice == QLatin1String("image"))
        return c.category == slice;
    if (slice == QLatin1String("mail-comic"))
        return c.category == QLatin1String("email") || c.category == QLatin1String("comic");
    if (c.category != QLatin1String("document"))
        return false;
    if (slice == QLatin1String("documents"))
        return !usesOffice(c);
    if (!usesOffice(c))
        return false;
    if (slice == QLatin1String("office-sheets"))
        return kSheetSources.contains(c.source);
    if (slice == QLatin1String("office-slides"))
        return kSlideSources.contains(c.source);
    return slice == QLatin1String("office-text") && !kSheetSources.contains(c.source) && !kSlideSources.contains(c.source);
}

// LibreOffice takes seconds a run and runs one at a time: its slices take the
// first conversion of every source and of every target, in catalog order.
bool sampled(const Conversion &c, const QString &slice, QSet<QString> &seen)
{
    if (!slice.startsWith(QLatin1String("office-")))
        return true;
    const QString s = QStringLiteral("s:") + c.source, t = QStringLiteral("t:") + c.target;
    if (seen.contains(s) && seen.contains(t))
        return false;
    seen << s << t;
    return true;
}

} // namespace

class TestCatalogSweep : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QList<EndToEnd::Job> m_jobs;
    QList<EndToEnd::Outcome> m_outcomes;
    QList<QPair<Conversion, QString>> m_limited;  // with the engine limit that stops them here
    QHash<QString, QByteArray> m_sourceDigests;

    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // A LibreOffice profile of this program's own, so slices run side by side.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("cache"))));
        const QString slice = QStringLiteral(SWEEP_SLICE);
        const ConversionCatalog catalog = CatalogStore::load();
        SweepFixtures fixtures(m_root.filePath(QStringLiteral("fixtures")));

        QElapsedTimer timer;
        timer.start();
        int inSliceCount = 0, notPlanned = 0, notSampled = 0;
        QMap<QString, int> limits;
        QSet<QString> seen;
        QMap<QString, int> noFixture;
        for (const Conversion &c : catalog.conversions) {
            if (!inSlice(c, slice))
                continue;
            ++inSliceCount;
            if (!EndToEnd::routeRuns(c)) {
                ++notPlanned;
                continue;
            }
            if (const QString limit = EndToEnd::engineLimit(c); !limit.isEmpty()) {
                m_limited.append({c, limit});
                ++limits[limit];
                continue;
            }
            const QString input = fixtures.fixture(c.source);
            if (input.isEmpty()) {
                ++noFixture[c.source];
                continue;
            }
            if (!sampled(c, slice, seen)) {
                ++notSampled;
                continue;
            }
            // The words of the fixture survive into a text-like output.
            QByteArray marker;
            if ((c.category == QLatin1String("document") || c.category == QLatin1String("email"))
                && EndToEnd::isTextLike(c.target))
                marker = kSheetSources.contains(c.source) ? "apples" : "sweep";
            m_jobs.append({c, input, m_root.filePath(QStringLiteral("out/") + c.id), marker});
        }
        const qint64 fixtureMs = timer.restart();
        for (const EndToEnd::Job &job : std::as_const(m_jobs))
            if (QFileInfo(job.input).isFile())
                m_sourceDigests.insert(job.input, digest(job.input));
        m_outcomes = EndToEnd::runAll(m_jobs);
        int failed = 0;
        for (const EndToEnd::Outcome &o : std::as_const(m_outcomes))
            failed += o.problem.isEmpty() ? 0 : 1;
        QStringList missing;
        for (auto it = noFixture.cbegin(); it != noFixture.cend(); ++it)
            missing << QStringLiteral("%1 (%2: %3)").arg(it.key()).arg(it.value()).arg(fixtures.reason(it.key()));
        qInfo().noquote() << QStringLiteral("slice %1: %2 conversions, %3 run (%4 passed, %5 failed), %6 not sampled, "
                                            "%7 not planned with the working tools; fixtures %8 ms, conversions %9 ms")
                                 .arg(slice).arg(inSliceCount).arg(m_jobs.size()).arg(m_jobs.size() - failed).arg(failed)
                                 .arg(notSampled).arg(notPlanned).arg(fixtureMs).arg(timer.elapsed());
        for (auto it = limits.cbegin(); it != limits.cend(); ++it)
            qInfo().noquote() << QStringLiteral("skipped %1: %2").arg(it.value()).arg(it.key());
        if (!missing.isEmpty())
            qInfo().noquote() << "no fixture:" << missing.join(QStringLiteral(", "));
    }

    // Every temporary item of every conversion is gone.
    void nothingLeftInTheTemporaryFolder()
    {
        const QStringList left = QDir(QDir::tempPath()).entryList({QStringLiteral("Velmora-*")},
                                                                 QDir::AllEntries | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // No conversion changed its source.
    void sourcesUnchanged()
    {
        for (auto it = m_sourceDigests.cbegin(); it != m_sourceDigests.cend(); ++it)
            QVERIFY2(digest(it.key()) == it.value(), qPrintable(it.key()));
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("limit");
        for (qsizetype i = 0; i < m_jobs.size(); ++i)
            QTest::newRow(qPrintable(m_jobs[i].conversion.id))
                << m_jobs[i].conversion.routeLabel() << m_outcomes[i].problem << QString();
        for (const auto &[c, limit] : std::as_const(m_limited))
            QTest::newRow(qPrintable(c.id)) << c.routeLabel() << QString() << limit;
    }
    void conversion()
    {
        QFETCH(QString, route);
        QFETCH(QString, problem);
        QFETCH(QString, limit);
        if (!limit.isEmpty())
            QSKIP(qPrintable(limit));
        QVERIFY2(problem.isEmpty(), qPrintable(route + QStringLiteral(": ") + problem));
    }
};

QTEST_MAIN(TestCatalogSweep)
#include "tst_catalogsweep.moc"
