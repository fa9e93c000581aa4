// The decisions taken from an archive's listing before anything is unpacked:
// which names lead out of the folder, read with '/' and with '\' as
// separators, and which declared sizes are too much.
#include "converters/engines/ArchiveListing.h"
#include "converters/engines/ArchiveSafety.h"
#include "core/ConversionFailure.h"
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

};

QTEST_GUILESS_MAIN(TestArchiveSafety)
#include "tst_archivesafety.moc"
