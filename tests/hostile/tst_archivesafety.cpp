// The decisions taken from an archive's listing before anything is unpacked:
// which names lead out of the folder, read with '/' and with '\' as
// separators, and which declared sizes are too much; and the extractors
// keeping to what was decided while they write.
#include "converters/engines/ArchiveExtraction.h"
#include "converters/engines/ArchiveListing.h"
#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/LsarListing.h"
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

    // lsar's JSON listing gathered line by line and read whole: the entries
    // of a whole listing, nothing from a listing cut short or from lsar's
    // report of an archive it cannot read, and the gathering refused at the
    // first line that takes it beyond its bytes.
    void lsarListingReads_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("spareBytes"); // the maximum less the listing's bytes
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("listed"); // -1: no listing
        QTest::addColumn<bool>("overflowed");
        QTest::newRow("whole") << 3 << 1000 << false << 3 << false;
        QTest::newRow("exactly the maximum") << 5 << 0 << false << 5 << false;
        QTest::newRow("one byte beyond the maximum") << 5 << -1 << false << -1 << true;
        QTest::newRow("cut short") << 3 << 1000 << true << -1 << false;
        QTest::newRow("empty archive") << 0 << 1000 << false << 0 << false;
    }
    void lsarListingReads()
    {
        QFETCH(int, entries);
        QFETCH(int, spareBytes);
        QFETCH(bool, cut);
        QFETCH(int, listed);
        QFETCH(bool, overflowed);
        // As lsar prints it: nested values inside entries, and braces,
        // brackets, quotes and backslashes inside names.
        QStringList lines = {"{", "  \"lsarFormatVersion\": 2,", "  \"lsarProperties\": {",
                             "    \"XADArchiveName\": \"[x] {y}.cbz\",", "    \"XADVolumes\": [\"a\"]", "  },",
                             "  \"lsarContents\": ["};
        for (int i = 0; i < entries; ++i) {
            lines << "    {" << QStringLiteral("      \"XADFileName\": \"p}\\\\\\\"%1]{.jpg\",").arg(i)
                  << "      \"XADDates\": {\"a\": [1, {\"b\": 2}]}," << QStringLiteral("      \"XADFileSize\": %1").arg(i)
                  << (i + 1 < entries ? "    }," : "    }");
        }
        lines << "  ]" << "}";
        if (cut)
            lines = lines.mid(0, lines.size() - 4);
        qsizetype bytes = 0;
        for (const QString &line : lines)
            bytes += line.size() + 1;
        LsarListing listing(bytes + spareBytes);
        bool refused = false;
        for (const QString &line : lines) {
            if (!listing.addLine(line)) {
                refused = true;
                break;
            }
        }
        QCOMPARE(refused, overflowed);
        QCOMPARE(listing.overflowed(), overflowed);
        const LsarListing::Reading reading = listing.read();
        QCOMPARE(reading.json, !cut && !overflowed);
        const std::optional<QList<ArchiveMember>> &members = reading.members;
        QCOMPARE(members.has_value(), listed >= 0);
        if (!members)
            return;
        QCOMPARE(members->size(), listed);
        for (int i = 0; i < listed; ++i) {
            QCOMPARE(QString::fromUtf8(members->at(i).name), QStringLiteral("p}\\\"%1]{.jpg").arg(i));
            QCOMPARE(members->at(i).size, std::optional<quint64>(i));
        }
    }

    // lsar's report of an archive it cannot read is JSON without a listing.
    void lsarErrorIsNoListing()
    {
        LsarListing listing(1000);
        for (const char *line : {"{", "  \"lsarFormatVersion\": 2,", "  \"lsarError\": 0", "}"})
            QVERIFY(listing.addLine(QString::fromLatin1(line)));
        const LsarListing::Reading reading = listing.read();
        QVERIFY(reading.json);
        QVERIFY(!reading.members);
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

    // Names stored before UTF-8 are decoded, each to a name of its own: a
    // zip's (without the UTF-8 flag) as code page 437, a tar's as Latin-1.
    void listingsDecodeLegacyNames_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QStringList>("names");
        const QStringList pages{"001.jpg", "002 café.jpg", "003 Müller.jpg"};
        QTest::newRow("zip, code page 437")
            << zipArchive({{"001.jpg", "1"}, {"002 caf\x82.jpg", "2"}, {"003 M\x81ller.jpg", "3"}}) << pages;
        QTest::newRow("zip, UTF-8 without the flag")
            << zipArchive({{"001.jpg", "1"}, {"002 caf\xc3\xa9.jpg", "2"}, {"003 M\xc3\xbcller.jpg", "3"}}) << pages;
        QTest::newRow("tar, Latin-1")
            << tarArchive({{"001.jpg", "1"}, {"002 caf\xe9.jpg", "2"}, {"003 M\xfcller.jpg", "3"}}) << pages;
        QTest::newRow("tar, UTF-8")
            << tarArchive({{"001.jpg", "1"}, {"002 caf\xc3\xa9.jpg", "2"}, {"003 M\xc3\xbcller.jpg", "3"}}) << pages;
        QTest::newRow("tar, a hard link to a Latin-1 name")
            << tarArchive({{"caf\xe9.jpg", "1"}, {"link.jpg", "caf\xe9.jpg", FixtureEntry::hardlink}})
            << QStringList{"café.jpg", "link.jpg"};
    }
    void listingsDecodeLegacyNames()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QStringList, names);
        const QString path = m_root.filePath("legacy");
        writeFile(path, archive);
        QStringList listed;
        for (const ArchiveMember &member : ArchiveListing::withLibarchive(path)) {
            listed.append(QString::fromUtf8(member.name));
            if (!member.hardLinkTarget.isEmpty())
                QCOMPARE(QString::fromUtf8(member.hardLinkTarget), names.first());
        }
        QCOMPARE(listed, names);
    }

    // The central directory headers of a zip are counted from wherever a
    // reader starts its directory, whatever size or count its records state,
    // and honest layouts count right. Without a directory its local headers
    // count.
    void zipEntriesAreCounted_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<quint64>("expected");
        auto entries = [](qsizetype count) {
            QList<FixtureEntry> list;
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                list.append({"e" + QByteArray::number(i), {}});
            return list;
        };
        const quint64 limit = 1000;
        QTest::newRow("count lies") << zipArchive(entries(1200), quint16(1)) << limit << limit + 1;
        QTest::newRow("zip64 size lies") << zipArchive(entries(1200), {}, true) << limit << limit + 1;
        QTest::newRow("honest zip64") << zipArchive(entries(70000)) << quint64(100000) << quint64(70000);
        QByteArray withComment = zipArchive(entries(3));
        const QByteArray comment("a comment holding PK\x05\x06 and more");
        withComment[withComment.size() - 2] = char(comment.size());
        QTest::newRow("end record signature in the comment") << withComment + comment << limit << quint64(3);
        QTest::newRow("self-extracting prefix") << QByteArray(5000, 'x') + zipArchive(entries(3)) << limit << quint64(3);
        QTest::newRow("local headers without a directory") << zipWithoutDirectory(entries(1200)) << limit << limit + 1;
        QTest::newRow("a few local headers without a directory")
            << zipWithoutDirectory(entries(3)) << limit << quint64(3);
        // Signatures cut by the chunks the file is searched in are counted
        // once each.
        QTest::newRow("local headers across many chunks")
            << zipWithoutDirectory(entries(60000)) << quint64(100000) << quint64(60000);
    }
    void zipEntriesAreCounted()
    {
        QFETCH(QByteArray, zip);
        QFETCH(quint64, limit);
        QFETCH(quint64, expected);
        QTemporaryDir root;
        const QString archive = root.filePath("counted.zip");
        writeFile(archive, zip);
        QCOMPARE(ArchiveListing::zipEntries(archive, limit), std::optional<quint64>(expected));
    }

    void noZipHasNoEntriesCounted()
    {
        QTemporaryDir root;
        const QString archive = root.filePath("book.cbt");
        writeFile(archive, tarArchive({{"001.jpg", "a page"}}));
        QCOMPARE(ArchiveListing::zipEntries(archive, 1000), std::nullopt);
    }

    void declaredSizes_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<qint64>("available"); // -1: unknown
        QTest::addColumn<quint64>("archiveBytes");
        QTest::addColumn<int>("links");        // hard links to the first page
        QTest::addColumn<bool>("refused");
        const quint64 limit = ArchiveSafety::maximumUnpackedBytes;
        const qint64 margin = qint64(ArchiveSafety::freeSpaceMargin);
        const quint64 mib = 1 << 20;
        QTest::newRow("fits") << quint64(10) << margin + 100 << quint64(10) << 0 << false;
        QTest::newRow("free space unknown") << quint64(10) << qint64(-1) << quint64(10) << 0 << false;
        QTest::newRow("more than is free") << quint64(101) << qint64(100) << quint64(101) << 0 << true;
        QTest::newRow("within the margin") << 100 * mib << margin + qint64(50 * mib) << 100 * mib << 0 << true;
        QTest::newRow("over the limit") << limit + 1 << qint64(limit * 4) << (quint64(1) << 30) << 0 << true;
        QTest::newRow("at the limit") << limit << qint64(limit * 4) << (quint64(1) << 30) << 0 << false;
        QTest::newRow("30 times its size") << 300 * mib << qint64(limit) << 10 * mib << 0 << false;
        QTest::newRow("a tiny archive, 60 MiB") << 60 * mib << qint64(limit) << quint64(1000) << 0 << false;
        QTest::newRow("40 times its size") << 160 * mib << qint64(limit) << 4 * mib << 0 << true;
        QTest::newRow("300 hard links to one page") << 2 * mib << qint64(limit) << 2 * mib << 300 << true;
        QTest::newRow("3 hard links to one page") << 2 * mib << qint64(limit) << 2 * mib << 3 << false;
    }
    void declaredSizes()
    {
        QFETCH(quint64, total);
        QFETCH(qint64, available);
        QFETCH(quint64, archiveBytes);
        QFETCH(int, links);
        QFETCH(bool, refused);
        // Split over entries, as the sum is what counts.
        QList<ArchiveMember> members = {{"a.jpg", total / 2, {}}, {"b.jpg", total - total / 2, {}}, {"c.xml", {}, {}}};
        for (int i = 0; i < links; ++i)
            members.append({"link" + QByteArray::number(i) + ".jpg", 0, "a.jpg"});
        const std::optional<quint64> free = available < 0 ? std::nullopt : std::optional<quint64>(available);
        ArchiveSafety::Budget budget;
        const auto failure = failureOf([&] { budget = ArchiveSafety::check("/x/big.cbz", members, free, archiveBytes); });
        QCOMPARE(bool(failure), refused);
        if (failure) {
            QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
            QVERIFY2(failure->errorDescription().startsWith("big.cbz was not unpacked: its content "),
                     qPrintable(failure->errorDescription()));
            return;
        }
        // What the extractors may write, whatever the sizes claimed: no more
        // than the archive's size allows, and the margin stays free.
        QVERIFY(budget.limit >= total);
        QVERIFY(budget.limit <= std::max(ArchiveSafety::expansionFloor, archiveBytes * ArchiveSafety::maximumExpansion));
        if (free)
            QVERIFY(budget.limit + ArchiveSafety::freeSpaceMargin <= *free);
    }

    // A word-processing document of generated XML (a mail merge, an exported
    // report) may unpack to 50 times its size and is read; one whose parts
    // take over 100 times its size (and more than the floor every archive
    // has) is refused, saying so about the document.
    void documentContent_data()
    {
        QTest::addColumn<quint64>("documentBytes");
        QTest::addColumn<quint64>("unpacked");
        QTest::addColumn<bool>("refused");
        const quint64 mib = 1 << 20;
        QTest::newRow("a report 50 times its size") << 2 * mib << 100 * mib << false;
        QTest::newRow("a small letter within the floor") << quint64(100'000) << 60 * mib << false;
        QTest::newRow("101 times its size") << 1 * mib << 101 * mib << true;
        QTest::newRow("a hollow document 280 times its size") << quint64(888'000) << quint64(250'000'000) << true;
    }
    void documentContent()
    {
        QFETCH(quint64, documentBytes);
        QFETCH(quint64, unpacked);
        QFETCH(bool, refused);
        const auto failure = failureOf([&] { ArchiveSafety::checkDocumentContent("/x/big.docx", documentBytes, unpacked, "LibreOffice"); });
        QCOMPARE(bool(failure), refused);
        if (!failure)
            return;
        QCOMPARE(failure->kind(), ConversionFailure::Case::documentTooLarge);
        const qint64 limit = std::max(qint64(64) << 20, qint64(documentBytes) * 100);
        QCOMPARE(failure->errorDescription(),
                 "“big.docx” was not converted: its content would take more than "
                     + QLocale::system().formattedDataSize(limit, 1, QLocale::DataSizeTraditionalFormat)
                     + " once unpacked, over 100 times the document's own size, which is more than LibreOffice is "
                       "given to read.");
    }

    // Extraction stops where the budget ends (here the free space of a small
    // disk), whatever the listing claimed: three honest 64 KiB pages, room
    // for 100 KiB.
    void extractionStopsAtTheLimit_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<bool>("sizesKnown");
        QTest::addColumn<bool>("linked"); // the second and third pages hard links to the first (tar)
        QTest::newRow("tar") << "tar" << true << false;
        QTest::newRow("tar, hard links") << "tar" << true << true;
        QTest::newRow("unar") << "unar" << true << false;
        QTest::newRow("unar, a size unknown") << "unar" << false << false;
    }
    void extractionStopsAtTheLimit()
    {
        QFETCH(QString, extractor);
        QFETCH(bool, sizesKnown);
        QFETCH(bool, linked);
        const QByteArray page(64 << 10, 'p');
        const QString archive = m_root.filePath(QStringLiteral("pages %1.cbz").arg(QTest::currentDataTag()));
        if (linked)
            writeFile(archive, tarArchive({{"001.jpg", page},
                                           {"002.jpg", "001.jpg", FixtureEntry::hardlink},
                                           {"003.jpg", "001.jpg", FixtureEntry::hardlink}}));
        else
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
