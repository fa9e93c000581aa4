// The decisions taken from an archive's listing before anything is unpacked:
// which names lead out of the folder, read with '/' and with '\' as
// separators, and which declared sizes are too much; and the extractors
// keeping to what was decided while they write.
#include "converters/engines/ArchiveExtraction.h"
#include "converters/engines/ArchiveListing.h"
#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/UnarExtraction.h"
#include "core/ConversionFailure.h"
#include "core/FolderTree.h"
#include "core/process/CommandRunner.h"
#include "support/ArchiveFixtures.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestArchiveSafety : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void namesThatLeaveTheFolder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("plain") << QByteArray("Comic/001.jpg") << false;
        QTest::newRow("backslash folders") << QByteArray("Comic\\001.jpg") << false;
        QTest::newRow("dots inside names") << QByteArray("a..b/...jpg") << false;
        QTest::newRow("current folder") << QByteArray("./a/./001.jpg") << false;
        QTest::newRow("colon later") << QByteArray("Issue 1: Start.jpg") << false;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9/001.jpg") << false;
        QTest::newRow("slash climb") << QByteArray("../x.jpg") << true;
        QTest::newRow("backslash climb") << QByteArray("..\\..\\x.jpg") << true;
        QTest::newRow("mixed separators") << QByteArray("a/..\\..\\x.jpg") << true;
        QTest::newRow("climb at the end") << QByteArray("a/b/../..") << true;
        QTest::newRow("backslash climb at the end") << QByteArray("a\\..") << true;
        QTest::newRow("deep climb") << QByteArray("a/../../b.jpg") << true;
        QTest::newRow("absolute") << QByteArray("/etc/x.jpg") << true;
        QTest::newRow("backslash absolute") << QByteArray("\\etc\\x.jpg") << true;
        QTest::newRow("network share") << QByteArray("\\\\server\\share\\x.jpg") << true;
        QTest::newRow("drive") << QByteArray("C:\\x.jpg") << true;
        QTest::newRow("drive relative") << QByteArray("c:x.jpg") << true;
    }
    void namesThatLeaveTheFolder()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, leaves);
        QCOMPARE(ArchiveSafety::leavesFolder(name), leaves);
    }

    // What the listing says for the tricky names: unar's and libarchive's
    // view of the same zip.
    void listingsReadBackslashNamesAsStored()
    {
        const QString archive = m_root.filePath("listed.cbz");
        writeFile(archive, zipArchive({{"..\\x.jpg", "x"}, {"a/001.jpg", "y"}}));
        const QList<ArchiveMember> members = ArchiveListing::withLibarchive(archive);
        QCOMPARE(members.size(), 2);
        QVERIFY(ArchiveSafety::leavesFolder(members[0].name));
        QCOMPARE(members[1].name, QByteArray("a/001.jpg"));
        QCOMPARE(members[1].size, std::optional<quint64>(1));
    }

    void declaredSizes_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<qint64>("available"); // -1: unknown
        QTest::addColumn<bool>("refused");
        const quint64 limit = ArchiveSafety::maximumUnpackedBytes;
        QTest::newRow("fits") << quint64(10) << qint64(100) << false;
        QTest::newRow("free space unknown") << quint64(10) << qint64(-1) << false;
        QTest::newRow("more than is free") << quint64(101) << qint64(100) << true;
        QTest::newRow("over the limit") << limit + 1 << qint64(limit * 4) << true;
        QTest::newRow("at the limit") << limit << qint64(limit * 4) << false;
    }
    void declaredSizes()
    {
        QFETCH(quint64, total);
        QFETCH(qint64, available);
        QFETCH(bool, refused);
        // Split over entries, as the sum is what counts.
        const QList<ArchiveMember> members = {{"a.jpg", total / 2, {}}, {"b.jpg", total - total / 2, {}}, {"c.xml", {}, {}}};
        const auto failure = failureOf([&] { ArchiveSafety::check("/x/big.cbz", members, available < 0 ? std::nullopt : std::optional<quint64>(available)); });
        QCOMPARE(bool(failure), refused);
        if (failure) {
            QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
            QVERIFY2(failure->errorDescription().startsWith("big.cbz was not unpacked: its content "),
                     qPrintable(failure->errorDescription()));
        }
    }

    // Extraction stops where the budget ends (here the free space of a small
    // disk), whatever the listing claimed: three honest 64 KiB pages, room
    // for 100 KiB.
    void extractionStopsAtTheLimit_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<bool>("sizesKnown");
        QTest::newRow("tar") << "tar" << true;
        QTest::newRow("unar") << "unar" << true;
        QTest::newRow("unar, a size unknown") << "unar" << false;
    }
    void extractionStopsAtTheLimit()
    {
        QFETCH(QString, extractor);
        QFETCH(bool, sizesKnown);
        const QByteArray page(64 << 10, 'p');
        const QString archive = m_root.filePath("pages-" + extractor + ".cbz");
        writeFile(archive, zipArchive({{"001.jpg", page}, {"002.jpg", page}, {"003.jpg", page}}));
        const QString folder = m_root.filePath(QStringLiteral("out ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));

        ArchiveSafety::Budget budget;
        budget.available = 100 << 10;
        budget.limit = *budget.available;
        budget.declared = 3 * quint64(page.size());
        if (sizesKnown)
            budget.largest = page.size();
        const auto failure = failureOf([&] {
            if (extractor == "tar")
                ArchiveExtraction::unpack(archive, folder, budget, {});
            else
                UnarExtraction::unpack(CommandRunner::resolveExecutable("unar"), archive, folder, 3, budget, {});
        });
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        const QString description = failure->errorDescription();
        QVERIFY2(description.startsWith(QFileInfo(archive).fileName() + " was not unpacked: its content takes more than the ")
                     && description.endsWith(" free in the temporary folder."),
                 qPrintable(description));
        // In this process not a byte beyond the limit is written.
        if (extractor == "tar")
            QVERIFY(FolderTree::fileBytes(QFile::encodeName(folder)) <= budget.limit);
    }
};

QTEST_GUILESS_MAIN(TestArchiveSafety)
#include "tst_archivesafety.moc"
