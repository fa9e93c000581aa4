// Comic archives made to hurt whoever converts them: names that lead out of
// the extraction folder (read with '/' and with '\' as separators), declared
// sizes beyond reason, links hidden in folders whose names are not UTF-8 or
// deeper than PATH_MAX. Each is refused or cleaned, through unar and bsdtar,
// and a canary file outside stays as it was.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/ArchiveSafety.h"
#include "platform/pdf/PdfAccess.h"
#include "support/ArchiveFixtures.h"
#include "support/FailureCapture.h"
#include "support/ProcessMemory.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <bzlib.h>
#include <climits>
#include <sys/stat.h>

using namespace ConversionEngine;

namespace {

QByteArray jpegPage()
{
    QImage page(8, 8, QImage::Format_RGB32);
    page.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPEG");
    return jpeg;
}

// A page of noise, as big as a photographed page compresses to, in `format`.
QByteArray noisePage(int index, const char *format = "JPEG")
{
    QImage page(400, 600, QImage::Format_RGB32);
    quint32 state = 2166136261u ^ quint32(index);
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb(int(state >> 24), int(state >> 16) & 0xFF, (index * 37) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, format, 90);
    return bytes;
}

// A bzip2 stream of `mebibytes` MiB of zeros, a few hundred bytes long.
QByteArray zeroBzip2Stream(int mebibytes)
{
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    bz_stream stream{};
    BZ2_bzCompressInit(&stream, 9, 0, 0);
    for (int i = 0; i <= mebibytes; ++i) {
        const bool last = i == mebibytes;
        stream.next_in = last ? nullptr : const_cast<char *>(zeros.constData());
        stream.avail_in = last ? 0 : unsigned(zeros.size());
        int status = BZ_RUN_OK;
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (last ? status != BZ_STREAM_END : stream.avail_in > 0);
    }
    BZ2_bzCompressEnd(&stream);
    return out;
}

int pdfPageCount(const QString &path)
{
    PdfAccess pdf;
    return pdf.open(path) ? pdf.pageCount() : -1;
}

QByteArray archiveOf(const QString &format, const QList<FixtureEntry> &entries)
{
    if (format == "cbz")
        return zipArchive(entries);
    if (format == "cbt")
        return tarArchive(entries);
    return rarArchive(entries);
}

// Enough ".." to reach the root from any temporary folder, with `separator`.
QByteArray climbToRoot(char separator)
{
    QByteArray climb;
    for (int i = 0; i < 40; ++i)
        climb += QByteArray("..") + separator;
    return climb;
}

QStringList ourTemporaryItems()
{
    return QDir::temp().entryList({"Velmora-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

QSet<QString> toolsFor(const QString &extractor)
{
    QSet<QString> tools{"tar", "zip"};
    if (extractor == "unar")
        tools.insert("unar");
    return tools;
}

} // namespace

class TestHostileArchives : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_canary;
    QString m_canaryFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_canaryFolder = m_root.filePath("home");
        m_canary = m_canaryFolder + "/canary.txt";
    }

    void init()
    {
        writeFile(m_canary, "CANARY");
        QVERIFY(QFile::setPermissions(m_canary, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // The whole conversion is refused before anything is unpacked, the
    // canary keeps its content and mode, and nothing is left in the
    // temporary folder.
    void hostileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QByteArray>("name");

        const QByteArray canary = QFile::encodeName(m_canary).mid(1);
        QByteArray backslashed = canary;
        backslashed.replace('/', '\\');
        const QList<QPair<const char *, QByteArray>> names = {
            {"backslash climb", climbToRoot('\\') + backslashed},
            {"mixed separators", "pages/" + climbToRoot('\\') + canary},
            {"slash climb", climbToRoot('/') + canary},
            {"absolute", '/' + canary},
            {"drive", "C:\\" + backslashed},
            {"climb at the end", "pages/../.."},
            {"deep climb", "a/../../b/001.jpg"},
        };
        for (const QString format : {"cbz", "cbt", "cbr"}) {
            for (const QString extractor : {"unar", "tar"}) {
                if (format == "cbr" && extractor == "tar")
                    continue; // RAR is always unpacked by unar
                for (const auto &[label, name] : names)
                    QTest::newRow(qPrintable(format + " " + extractor + " " + label)) << format << extractor << name;
            }
        }
    }
    void hostileNamesAreRefused()
    {
        QFETCH(QString, format);
        QFETCH(QString, extractor);
        QFETCH(QByteArray, name);
        const QString archive = m_root.filePath("book." + format);
        writeFile(archive, archiveOf(format, {{"001.jpg", jpegPage()}, {name, "EVIL"}}));
        const QString outputFolder = m_root.filePath("out");
        const QStringList before = ourTemporaryItems();

        const auto failure = failureOf([&] {
            convert(archive, directConversion(format, "pdf", "comic"), outputFolder, toolsFor(extractor), {}, {}, {});
        });
        // Nothing outside was touched, whatever became of the conversion.
        QCOMPARE(readFile(m_canary), QByteArray("CANARY"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(m_canary).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(QDir(m_canaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"canary.txt"});
        QVERIFY2(failure, "the archive was unpacked");
        QCOMPARE(failure->kind(), ConversionFailure::Case::unsafeArchive);
        QVERIFY2(failure->errorDescription().startsWith("book." + format + " was not unpacked: its entry “"),
                 qPrintable(failure->errorDescription()));
        QVERIFY(!QFileInfo::exists(outputFolder) || QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(ourTemporaryItems(), before);
    }

    // A 1 KB zip that declares 20 GB of pages is refused before unpacking,
    // whichever extractor would have run.
    void declaredBombIsRefused_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::newRow("unar") << "unar";
        QTest::newRow("tar") << "tar";
    }
    void declaredBombIsRefused()
    {
        QFETCH(QString, extractor);
        QList<FixtureEntry> entries{{"000.jpg", jpegPage()}};
        for (int i = 1; i <= 5; ++i)
            entries.append({QByteArray::number(i).rightJustified(3, '0') + ".jpg", {}, FixtureEntry::file, 0xFFFFFFFFu});
        const QString archive = m_root.filePath("bomb.cbz");
        writeFile(archive, zipArchive(entries));
        const QStringList before = ourTemporaryItems();
        const auto failure = failureOf([&] {
            convert(archive, directConversion("cbz", "pdf", "comic"), m_root.filePath("out"), toolsFor(extractor), {},
                    {}, {});
        });
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        QCOMPARE(ourTemporaryItems(), before);
    }

    // A comic of one page and more empty entries than any comic has is
    // refused, whichever extractor and format, before anything is unpacked
    // and with the conversion's own memory bounded: a zip by the count its
    // directory declares or, without a directory, by its local headers,
    // before any listing runs (lsar would read every entry before it lists
    // one, warning on standard error of each bare header); a RAR once lsar
    // has printed more of a listing than any comic's (lsar is stopped); a tar
    // while libarchive reads it.
    void tooManyEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QString>("lie");
        QTest::addColumn<bool>("longListing"); // refused for its listing's length
        QTest::newRow("cbz unar") << "cbz" << "unar" << "" << false;
        QTest::newRow("cbz tar") << "cbz" << "tar" << "" << false;
        QTest::newRow("cbt tar") << "cbt" << "tar" << "" << false;
        QTest::newRow("cbr unar") << "cbr" << "unar" << "" << true;
        // The zip's end record says it holds one entry.
        QTest::newRow("cbz lying count unar") << "cbz" << "unar" << "count" << false;
        QTest::newRow("cbz lying count tar") << "cbz" << "tar" << "count" << false;
        // A zip64 end record says one entry in a directory of no bytes, but
        // states the directory's true offset, where libarchive starts.
        QTest::newRow("cbz zip64 lying size") << "cbz" << "tar" << "zip64 size" << false;
        // Local headers alone, as written raw: no directory, no end record.
        QTest::newRow("cbz without directory unar") << "cbz" << "unar" << "no directory" << false;
        QTest::newRow("cbz without directory tar") << "cbz" << "tar" << "no directory" << false;
    }
    void tooManyEntriesAreRefused()
    {
        QFETCH(QString, format);
        QFETCH(QString, extractor);
        QFETCH(QString, lie);
        QFETCH(bool, longListing);
        const QString archive = m_root.filePath("crowded." + format);
        {
            QList<FixtureEntry> entries{{"000.jpg", jpegPage()}};
            entries.reserve(ArchiveSafety::maximumEntries + 1);
            for (qsizetype i = 0; i < ArchiveSafety::maximumEntries; ++i)
                entries.append({"e" + QByteArray::number(i), {}});
            writeFile(archive, lie == "count"          ? zipArchive(entries, quint16(1))
                               : lie == "zip64 size"   ? zipArchive(entries, {}, true)
                               : lie == "no directory" ? zipWithoutDirectory(entries)
                                                       : archiveOf(format, entries));
        }
        const QStringList before = ourTemporaryItems();
        const QString outputFolder = m_root.filePath("crowded-out");
        QVERIFY(resetPeakResidentSize());
        const qint64 residentBefore = statusKilobytes("VmHWM");
        const auto failure = failureOf([&] {
            convert(archive, directConversion(format, "pdf", "comic"), outputFolder, toolsFor(extractor), {}, {}, {});
        });
        const qint64 grownKilobytes = statusKilobytes("VmHWM") - residentBefore;
        QVERIFY2(failure, "the archive was unpacked");
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        const QString why = longListing
            ? "the list of its entries takes more than "
                + QLocale::system().formattedDataSize(ArchiveSafety::maximumListingBytes, 1,
                                                      QLocale::DataSizeTraditionalFormat)
            : "it holds more than " + QLocale::system().toString(qlonglong(ArchiveSafety::maximumEntries))
                + " entries";
        QCOMPARE(failure->errorDescription(),
                 "crowded." + format + " was not unpacked: " + why + ", the most Velmora "
                     + (longListing ? "reads of" : "takes from") + " one archive.");
        // However much a listing or its warnings would print.
        QVERIFY2(grownKilobytes < 32 * 1024, qPrintable(QString::number(grownKilobytes) + " KiB more"));
        QVERIFY(!QFileInfo::exists(outputFolder) || QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(ourTemporaryItems(), before);
    }

    // Pages that hold more than they declare: one that declares 1,000 bytes
    // and holds 2 GiB of zeros (a 2 MB archive), and one whose excess stays
    // within the size of a larger honest page. Unpacking stops early (the
    // zeros are never written out), the conversion fails saying the archive
    // is damaged, and nothing is left in the temporary folder or beside the
    // output.
    void lyingEntriesAreStopped_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withinLargest");
        for (const QString extractor : {"tar", "unar"}) {
            for (const QString target : {"cbt", "pdf"}) {
                QTest::newRow(qPrintable(extractor + " " + target + " 2 GiB behind 1,000 bytes"))
                    << extractor << target << false;
                QTest::newRow(qPrintable(extractor + " " + target + " within the largest page"))
                    << extractor << target << true;
            }
        }
    }
    void lyingEntriesAreStopped()
    {
        QFETCH(QString, extractor);
        QFETCH(QString, target);
        QFETCH(bool, withinLargest);
        QList<FixtureEntry> entries{{"000.jpg", jpegPage()}};
        if (withinLargest) {
            entries.append({"001.png", QByteArray(4 << 20, '\0')});
            entries.append({"002.png", {}, FixtureEntry::file, 1000, zeroDeflateStream(2)});
        } else {
            entries.append({"001.png", {}, FixtureEntry::file, 1000, zeroDeflateStream(2048)});
        }
        const QString archive = m_root.filePath("liar.cbz");
        writeFile(archive, zipArchive(entries));
        const QString outputFolder = m_root.filePath("liar-out");
        const QStringList before = ourTemporaryItems();

        const auto failure = failureOf([&] {
            convert(archive, directConversion("cbz", target, "comic"), outputFolder, toolsFor(extractor), {}, {}, {});
        });
        QVERIFY2(failure, "the archive was unpacked");
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        QVERIFY2(failure->errorDescription().startsWith("liar.cbz was not unpacked: its entr")
                     && failure->errorDescription().endsWith(", so the archive is damaged."),
                 qPrintable(failure->errorDescription()));
        QCOMPARE(ourTemporaryItems(), before);
        QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // One page and 300 hard links to it would unpack to 300 pages: the links
    // count as copies, and the archive is refused for unpacking to far more
    // than its own size.
    void hardLinksCountAsCopies_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::newRow("tar") << "tar";
        QTest::newRow("unar") << "unar";
    }
    void hardLinksCountAsCopies()
    {
        QFETCH(QString, extractor);
        QList<FixtureEntry> entries{{"000.jpg", QByteArray(1 << 20, 'j')}};
        for (int i = 1; i <= 300; ++i)
            entries.append({QByteArray::number(i).rightJustified(3, '0') + ".jpg", "000.jpg", FixtureEntry::hardlink});
        const QString archive = m_root.filePath("linked.cbt");
        writeFile(archive, tarArchive(entries));
        const QString outputFolder = m_root.filePath("linked-out-" + extractor);
        const QStringList before = ourTemporaryItems();
        const auto failure = failureOf([&] {
            convert(archive, directConversion("cbt", "cbz", "comic"), outputFolder, toolsFor(extractor), {}, {}, {});
        });
        QVERIFY2(failure, "the archive was unpacked");
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        QVERIFY2(failure->errorDescription().contains("times the archive's own size"),
                 qPrintable(failure->errorDescription()));
        QCOMPARE(ourTemporaryItems(), before);
        QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // A few kilobytes of bzip2 that unpack to 256 MiB of zeros, with no size
    // declared: unpacking stops at what the archive's size allows.
    void undeclaredBombStopsEarly()
    {
        const QString archive = m_root.filePath("zeros.cbr");
        writeFile(archive, zeroBzip2Stream(256));
        const QStringList before = ourTemporaryItems();
        const auto failure = failureOf([&] {
            convert(archive, directConversion("cbr", "pdf", "comic"), m_root.filePath("zeros-out"), toolsFor("unar"), {},
                    {}, {});
        });
        QVERIFY2(failure, "the archive was converted");
        QCOMPARE(failure->kind(), ConversionFailure::Case::archiveTooLarge);
        QCOMPARE(failure->errorDescription(),
                 "zeros.cbr was not unpacked: its content would take more than "
                     + QLocale::system().formattedDataSize(qint64(ArchiveSafety::expansionFloor), 1,
                                                           QLocale::DataSizeTraditionalFormat)
                     + ", over 32 times the archive's own size.");
        QCOMPARE(ourTemporaryItems(), before);
    }

    // Names stored in a code page (a zip without the UTF-8 flag, a Latin-1
    // tar) lose no page: every page reaches the PDF.
    void legacyNamesKeepEveryPage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("archive");
        const QByteArray one = noisePage(1), two = noisePage(2), three = noisePage(3);
        QTest::newRow("cbz, code page 437")
            << "cbz" << zipArchive({{"001.jpg", one}, {"002 caf\x82.jpg", two}, {"003 M\x81ller.jpg", three}});
        QTest::newRow("cbt, Latin-1")
            << "cbt" << tarArchive({{"001.jpg", one}, {"002 caf\xe9.jpg", two}, {"pages \xe9/003.jpg", three}});
    }
    void legacyNamesKeepEveryPage()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, archive);
        const QString path = m_root.filePath("legacy." + format);
        writeFile(path, archive);
        const QString output =
            convert(path, directConversion(format, "pdf", "comic"), m_root.filePath("legacy-out-" + format),
                    toolsFor("tar"), {}, {}, {});
        QCOMPARE(pdfPageCount(output), 3);
    }

    // Filters that libarchive would hand to a program of the same name
    // (lrzip, lzop, grzip) never start one: a program of that name placed
    // first on the PATH leaves no trace, and the archive is not read.
    void externalFiltersNeverRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("lrzip") << "lrzip" << QByteArray("LRZI\x00\x06", 6) + QByteArray(18, '\0');
        QTest::newRow("lzop") << "lzop" << QByteArray("\x89LZO\x00\r\n\x1a\n\x10\x30\x20\xa0\x09\x40", 15)
                                     + QByteArray(32, '\0');
        QTest::newRow("grzip") << "grzip" << QByteArray("GRZipII\x00\x02\x04:)", 12) + QByteArray(32, '\0');
    }
    void externalFiltersNeverRun()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, start);
        const QString bin = m_root.filePath("bin-" + program);
        const QString trace = m_root.filePath("ran-" + program);
        writeFile(bin + "/" + program, "#!/bin/sh\necho ran > '" + QFile::encodeName(trace) + "'\ncat >/dev/null\n");
        QVERIFY(QFile::setPermissions(bin + "/" + program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        const QString archive = m_root.filePath("filtered.cbt");
        writeFile(archive, start);
        const auto failure = failureOf([&] {
            convert(archive, directConversion("cbt", "pdf", "comic"), m_root.filePath("filtered-out"), toolsFor("tar"),
                    {}, {}, {});
        });
        qputenv("PATH", path);
        QVERIFY2(!QFileInfo::exists(trace), qPrintable(program + " was started"));
        QVERIFY2(failure, "the archive was converted");
    }

    // An honest 200-page comic, pages of a photographed book's size, still
    // converts whole from every archive format and through both extractors.
    void longHonestComicConverts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extractor");
        QTest::newRow("cbz tar") << "cbz" << "tar";
        QTest::newRow("cbz unar") << "cbz" << "unar";
        QTest::newRow("cbt tar") << "cbt" << "tar";
        QTest::newRow("cbr unar") << "cbr" << "unar";
    }
    void longHonestComicConverts()
    {
        QFETCH(QString, format);
        QFETCH(QString, extractor);
        QList<FixtureEntry> entries;
        for (int i = 1; i <= 200; ++i)
            entries.append({"Book/" + QByteArray::number(i).rightJustified(3, '0') + ".jpg", noisePage(i)});
        // A few pages stored without compression of their own.
        entries.append({"Book/201.bmp", noisePage(201, "BMP")});
        const QString path = m_root.filePath("long." + format);
        writeFile(path, archiveOf(format, entries));
        const QString output = convert(path, directConversion(format, "pdf", "comic"),
                                       m_root.filePath("long-out-" + format + extractor), toolsFor(extractor), {}, {}, {});
        QCOMPARE(pdfPageCount(output), 201);
    }

    // Links in folders that a path-based walk cannot reach (a name that is
    // not UTF-8, a path beyond PATH_MAX) are removed like any other, and the
    // temporary folder goes away with everything in it.
    void linksInAwkwardFolders_data()
    {
        QTest::addColumn<QString>("extractor");
        QTest::addColumn<QByteArray>("folder");
        QByteArray deep;
        while (deep.size() <= PATH_MAX)
            deep += QByteArray(60, 'd') + '/';
        deep.chop(1);
        for (const QString extractor : {"tar", "unar"}) {
            QTest::newRow(qPrintable(extractor + " not UTF-8")) << extractor << QByteArray("caf\xe9 pages");
            QTest::newRow(qPrintable(extractor + " beyond PATH_MAX")) << extractor << deep;
        }
    }
    void linksInAwkwardFolders()
    {
        QFETCH(QString, extractor);
        QFETCH(QByteArray, folder);
        const QString archive = m_root.filePath("awkward.cbt");
        writeFile(archive, tarArchive({{"001.jpg", jpegPage()},
                                       {folder + "/002.jpg", jpegPage()},
                                       {folder + "/link.jpg", QFile::encodeName(m_canary), FixtureEntry::symlink},
                                       {folder + "/door", QFile::encodeName(m_canaryFolder), FixtureEntry::symlink}}));
        const QString outputFolder = m_root.filePath("awkward-out-" + extractor + QString::number(folder.size()));
        const QStringList before = ourTemporaryItems();

        QString output;
        const auto failure = failureOf([&] {
            output = convert(archive, directConversion("cbt", "cbz", "comic"), outputFolder, toolsFor(extractor), {},
                             {}, {});
        });
        // An extractor may give up on such a tree; what it unpacked is gone
        // all the same, and a result holds no link.
        QCOMPARE(ourTemporaryItems(), before);
        if (!failure) {
            QProcess listing;
            listing.start("bsdtar", {"-tvf", output});
            QVERIFY(listing.waitForFinished(60000));
            const QByteArray lines = listing.readAllStandardOutput();
            QVERIFY2(lines.contains("001.jpg"), lines.constData());
            for (const QByteArray &line : lines.split('\n'))
                QVERIFY2(!line.startsWith('l'), line.constData());
        }
        QCOMPARE(readFile(m_canary), QByteArray("CANARY"));
        QCOMPARE(QDir(m_canaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"canary.txt"});
    }
};

QTEST_GUILESS_MAIN(TestHostileArchives)
#include "tst_hostilearchives.moc"
