// The decisions taken from an archive's listing before anything is unpacked:
// which names lead out of the folder, read with '/' and with '\' as
// separators, and which declared sizes are too much; and the extractors
// keeping to what was decided while they write.
#include "converters/engines/ArchiveExtraction.h"
#include "converters/engines/ArchiveListing.h"
#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/DocumentForms.h"
#include "converters/engines/LsarListing.h"
#include "converters/engines/UnarExtraction.h"
#include "core/ConversionFailure.h"
#include "core/FolderTree.h"
#include "core/process/CommandRunner.h"
#include "platform/documents/CompoundFileWriter.h"
#include "runners/HollowPackages.h"
#include "support/ArchiveFixtures.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// `bytes` bytes of noise, the same for the same seed.
QByteArray noise(qsizetype bytes, quint32 seed)
{
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), bytes);
}

QByteArray rawDeflate(const QByteArray &data)
{
    QByteArray out(qsizetype(compressBound(uLong(data.size()))) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// How a zip written by hand lays out what other writers also write: sizes
// in a data descriptor after each part (as a writer streaming its output
// does), zip64 fields and records, or a comment after the end record.
enum class Layout { dataDescriptor, zip64, comment };

// The parts of an honest DOCX, deflated, in the layout named.
QByteArray packedByHand(Layout layout)
{
    using namespace fixture_detail;
    const QList<std::pair<QByteArray, QByteArray>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml",
         "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
         "main\"><w:body>" + QByteArray("<w:p><w:r><w:t>Packed by hand.</w:t></w:r></w:p>").repeated(2000)
             + "</w:body></w:document>"}};
    const bool descriptor = layout == Layout::dataDescriptor;
    const bool zip64 = layout == Layout::zip64;
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : parts) {
        const QByteArray packed = rawDeflate(data);
        const quint32 crc = fixtureCrc32(data);
        const quint64 offset = quint64(out.size());
        const quint16 version = zip64 ? 45 : 20;
        const quint16 flags = descriptor ? 8 : 0;
        putLE32(out, 0x04034b50);
        putLE16(out, version);
        putLE16(out, flags);
        putLE16(out, 8);
        putLE16(out, 0);
        putLE16(out, 0x21);
        putLE32(out, descriptor ? 0 : crc);
        putLE32(out, descriptor ? 0 : zip64 ? 0xFFFFFFFFu : quint32(packed.size()));
        putLE32(out, descriptor ? 0 : zip64 ? 0xFFFFFFFFu : quint32(data.size()));
        putLE16(out, quint16(name.size()));
        putLE16(out, zip64 ? 20 : 0);
        out += name;
        if (zip64) {
            putLE16(out, 1);
            putLE16(out, 16);
            putLE64(out, quint64(data.size()));
            putLE64(out, quint64(packed.size()));
        }
        out += packed;
        if (descriptor) {
            putLE32(out, 0x08074b50);
            putLE32(out, crc);
            putLE32(out, quint32(packed.size()));
            putLE32(out, quint32(data.size()));
        }
        putLE32(central, 0x02014b50);
        putLE16(central, 0x031E);
        putLE16(central, version);
        putLE16(central, flags);
        putLE16(central, 8);
        putLE16(central, 0);
        putLE16(central, 0x21);
        putLE32(central, crc);
        putLE32(central, zip64 ? 0xFFFFFFFFu : quint32(packed.size()));
        putLE32(central, zip64 ? 0xFFFFFFFFu : quint32(data.size()));
        putLE16(central, quint16(name.size()));
        putLE16(central, zip64 ? 28 : 0);
        putLE16(central, 0);
        putLE16(central, 0);
        putLE16(central, 0);
        putLE32(central, 0100644u << 16);
        putLE32(central, zip64 ? 0xFFFFFFFFu : quint32(offset));
        central += name;
        if (zip64) {
            putLE16(central, 1);
            putLE16(central, 24);
            putLE64(central, quint64(data.size()));
            putLE64(central, quint64(packed.size()));
            putLE64(central, offset);
        }
    }
    const quint64 centralOffset = quint64(out.size());
    out += central;
    if (zip64) {
        const quint64 recordOffset = quint64(out.size());
        putLE32(out, 0x06064b50);
        putLE64(out, 44);
        putLE16(out, 45);
        putLE16(out, 45);
        putLE32(out, 0);
        putLE32(out, 0);
        putLE64(out, quint64(parts.size()));
        putLE64(out, quint64(parts.size()));
        putLE64(out, quint64(central.size()));
        putLE64(out, centralOffset);
        putLE32(out, 0x07064b50);
        putLE32(out, 0);
        putLE64(out, recordOffset);
        putLE32(out, 1);
    }
    const QByteArray comment = layout == Layout::comment ? "Packed by hand." : "";
    putLE32(out, 0x06054b50);
    putLE16(out, 0);
    putLE16(out, 0);
    putLE16(out, zip64 ? 0xFFFF : quint16(parts.size()));
    putLE16(out, zip64 ? 0xFFFF : quint16(parts.size()));
    putLE32(out, zip64 ? 0xFFFFFFFFu : quint32(central.size()));
    putLE32(out, zip64 ? 0xFFFFFFFFu : quint32(centralOffset));
    putLE16(out, quint16(comment.size()));
    return out + comment;
}

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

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

    // A packed document is refused before any reader takes it when its parts
    // inflate to more than the limit, whatever their headers declare (the
    // refusal names the limit), and when it looks like a zip but cannot be
    // read as one: an end record that libzip will not take (two disks, a
    // comment promised and missing) or a download cut short. Honest packages
    // pass however their writer laid them out. Each bomb holds 72 MiB of
    // text in a few hundred kilobytes: a limit of 64 MiB.
    void packedDocumentVerdicts_data()
    {
        using namespace HollowPackages;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("verdict"); // "passes", "too large" or "damaged"
        const qint64 bulk = qint64(72) << 20;
        QTest::newRow("honest docx") << "letter.docx" << package("docx", 10 << 10) << "passes";
        QTest::newRow("honest epub") << "book.epub" << package("epub", 10 << 10) << "passes";
        QTest::newRow("sizes in data descriptors") << "streamed.docx" << packedByHand(Layout::dataDescriptor) << "passes";
        QTest::newRow("zip64") << "large.docx" << packedByHand(Layout::zip64) << "passes";
        QTest::newRow("a comment") << "commented.docx" << packedByHand(Layout::comment) << "passes";
        QTest::newRow("no zip") << "letter.rtf" << QByteArray("{\\rtf1 Hello.}") << "passes";
        QTest::newRow("declared bomb") << "bomb.docx" << package("docx", bulk) << "too large";
        for (const QString kind : {"docx", "odt", "epub", "xlsx"})
            QTest::newRow(qPrintable(kind + " declaring 1 MiB"))
                << "lying." + kind << withDeclaredSize(package(kind, bulk), mainPart(kind), 1 << 20) << "too large";
        QTest::newRow("two disks") << "disks.docx" << withEndRecord(package("docx", bulk), EndRecord::multiDisk)
                                   << "damaged";
        QTest::newRow("comment promised") << "comment.docx"
                                          << withEndRecord(package("docx", bulk), EndRecord::promisedComment)
                                          << "damaged";
        QTest::newRow("two disks, named odt") << "disks.odt" << withEndRecord(package("odt", bulk), EndRecord::multiDisk)
                                              << "damaged";
        QTest::newRow("cut after 5,000 bytes") << "download.docx" << package("docx", 16 << 20).left(5000) << "damaged";
        QByteArray broken = package("docx", 16 << 20);
        const qsizetype middle = broken.indexOf("word/document.xml") + 4000;
        broken.replace(middle, 200, noise(200, 7));
        QTest::newRow("a part's stream broken") << "broken.docx" << broken << "damaged";
    }
    void packedDocumentVerdicts()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, verdict);
        const QString document = m_root.filePath(name);
        writeFile(document, bytes);
        const auto failure = failureOf([&] { ArchiveSafety::checkPackedDocument(document, "LibreOffice"); });
        if (verdict == "passes") {
            QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
            return;
        }
        QVERIFY2(failure, "the document was let through");
        if (verdict == "too large") {
            QCOMPARE(failure->kind(), ConversionFailure::Case::documentTooLarge);
            QCOMPARE(failure->errorDescription(),
                     "“" + name + "” was not converted: its content would take more than " + sizeText(qint64(64) << 20)
                         + " once unpacked, over 100 times the document's own size, which is more than LibreOffice "
                           "is given to read.");
        } else {
            QCOMPARE(failure->kind(), ConversionFailure::Case::damagedDocument);
            QVERIFY2(failure->errorDescription().startsWith("“" + name + "” is damaged and was not converted: "),
                     qPrintable(failure->errorDescription()));
        }
    }

    // A document named as a kind packed in a zip or a compound file whose
    // bytes are neither (random bytes, an empty file) is said to be damaged.
    // What engines read under such names passes: the other container, text
    // forms (RTF, HTML, CSV, in any code page or with a byte-order mark) and
    // the Word and Excel files older than compound files. A message is read
    // as a compound file only; other kinds are left to their readers.
    void declaredForms_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        CompoundFileWriter compound;
        compound.addStream("WordDocument", noise(4096, 3));
        const QByteArray ole = compound.finish();
        const QByteArray docx = HollowPackages::package("docx", 10 << 10);
        const QByteArray random = noise(20 << 10, 1);
        QTest::newRow("random bytes as docx") << "docx" << random << true;
        QTest::newRow("random bytes as doc") << "doc" << random << true;
        QTest::newRow("random bytes as xlsx") << "xlsx" << random << true;
        QTest::newRow("random bytes as pptx") << "pptx" << random << true;
        QTest::newRow("random bytes as epub") << "epub" << random << true;
        QTest::newRow("random bytes as msg") << "msg" << random << true;
        QTest::newRow("empty docx") << "docx" << QByteArray() << true;
        QTest::newRow("empty doc") << "doc" << QByteArray() << true;
        QTest::newRow("docx") << "docx" << docx << false;
        QTest::newRow("docx named doc") << "doc" << docx << false;
        QTest::newRow("compound file as doc") << "doc" << ole << false;
        QTest::newRow("compound file as docx (encrypted)") << "docx" << ole << false;
        QTest::newRow("compound file as msg") << "msg" << ole << false;
        QTest::newRow("rtf as doc") << "doc" << QByteArray("{\\rtf1\\ansi Hello.\r\n}") << false;
        QTest::newRow("rtf with raw bytes as doc") << "doc" << "{\\rtf1{\\pict\\bin4 " + QByteArray("\x00\x01\x89P", 4) + "}}" << false;
        QTest::newRow("html as doc") << "doc" << QByteArray("<html><body><p>Hello</p></body></html>\n") << false;
        QTest::newRow("html in UTF-16 as xls") << "xls" << QByteArray("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14) << false;
        QTest::newRow("Latin-1 CSV as xls") << "xls" << QByteArray("Name;Stadt\r\nJ\xFCrgen;K\xF6ln\r\n") << false;
        QTest::newRow("Word 2") << "doc" << QByteArray("\xDB\xA5\x2D\x00", 4) + noise(1024, 4) << false;
        QTest::newRow("Excel 4") << "xls" << QByteArray("\x09\x04\x06\x00", 4) + noise(1024, 5) << false;
        QTest::newRow("rtf as msg") << "msg" << QByteArray("{\\rtf1 Hello.}") << true;
        QTest::newRow("random bytes as txt") << "txt" << random << false;
        QTest::newRow("random bytes as pdf") << "pdf" << random << false;
    }
    void declaredForms()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        const QString document = m_root.filePath("corrupt." + format);
        writeFile(document, bytes);
        const auto failure = failureOf([&] { DocumentForms::checkDeclaredForm(document, format); });
        QCOMPARE(bool(failure), refused);
        if (!failure)
            return;
        QCOMPARE(failure->kind(), ConversionFailure::Case::damagedDocument);
        QVERIFY2(failure->errorDescription().startsWith("“corrupt." + format + "” is damaged and was not converted: "),
                 qPrintable(failure->errorDescription()));
    }
};

QTEST_GUILESS_MAIN(TestArchiveSafety)
#include "tst_archivesafety.moc"
