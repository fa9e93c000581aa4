// Temporary names, cleanup and the copy/replace helpers.
#include "core/ConversionEngine.h"
#include "core/Errors.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestTemporaryFiles : public QObject {
    Q_OBJECT

private slots:
    void namesAreFreshAndCreateNothing()
    {
        const QString a = ConversionEngine::temporaryFileURL("png");
        const QString b = ConversionEngine::temporaryFileURL("png");
        QVERIFY(a != b);
        static const QRegularExpression pattern(
            "^Velmora-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$");
        QVERIFY2(pattern.match(QFileInfo(a).fileName()).hasMatch(), qPrintable(a));
        QCOMPARE(QFileInfo(a).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(!QFileInfo::exists(a));
        const QString dir = ConversionEngine::temporaryDirectoryURL();
        QVERIFY(!QFileInfo(dir).fileName().contains('.'));
        QVERIFY(!QFileInfo::exists(dir));
    }

    void madeDirectoryIsPrivateAndCleanupRemovesIt()
    {
        const QString dir = ConversionEngine::makeTemporaryDirectory();
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QVERIFY(QDir().mkpath(dir + "/a/b"));
        writeFile(dir + "/a/b/file.txt", "x");
        ConversionEngine::cleanupTemporary({dir + "/does-not-exist", dir});
        QVERIFY(!QFileInfo::exists(dir));
    }

    void copyAndReplaceOverwriteDestination()
    {
        QTemporaryDir tmp;
        const QString src = tmp.filePath("src.txt");
        const QString dst = tmp.filePath("dst.txt");
        writeFile(src, "new");
        writeFile(dst, "old");
        ConversionEngine::copyFile(src, dst);
        QCOMPARE(readFile(dst), QByteArray("new"));
        QVERIFY(QFileInfo::exists(src));

        writeFile(dst, "old");
        ConversionEngine::replaceItem(dst, src);
        QCOMPARE(readFile(dst), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(src));
    }

    void missingSourceRemovesDestinationAndThrows()
    {
        QTemporaryDir tmp;
        const QString dst = tmp.filePath("dst.txt");
        writeFile(dst, "old");
        QVERIFY_THROWS_EXCEPTION(PlatformError, ConversionEngine::copyFile(tmp.filePath("missing"), dst));
        QVERIFY(!QFileInfo::exists(dst));
        writeFile(dst, "old");
        QVERIFY_THROWS_EXCEPTION(PlatformError, ConversionEngine::replaceItem(dst, tmp.filePath("missing")));
        QVERIFY(!QFileInfo::exists(dst));
    }

    void copiedFolderKeepsLinksAsLinks()
    {
        // A document package is a folder; a link inside it to its own parent
        // must be copied as a link, not followed.
        QTemporaryDir tmp;
        const QString src = tmp.filePath("doc.rtfd");
        QVERIFY(QDir().mkpath(src));
        writeFile(src + "/TXT.rtf", "text");
        QCOMPARE(::symlink("..", QFile::encodeName(src + "/parent").constData()), 0);
        const QString dst = tmp.filePath("copy.rtfd");
        ConversionEngine::copyFile(src, dst);
        QCOMPARE(readFile(dst + "/TXT.rtf"), QByteArray("text"));
        QVERIFY(QFileInfo(dst + "/parent").isSymLink());
        QCOMPARE(QFile::symLinkTarget(dst + "/parent"), QFileInfo(tmp.path()).canonicalFilePath());
    }

    void replaceAcrossFileSystems()
    {
        // /dev/shm is a separate file system on Linux: a rename fails with EXDEV
        // and the move must copy, then remove.
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("no second writable file system (/dev/shm) on this machine");
        QTemporaryDir shm(QStringLiteral("/dev/shm/velmora-test-XXXXXX"));
        QVERIFY(shm.isValid());
        QTemporaryDir tmp;
        const QString src = shm.filePath("moved.bin");
        writeFile(src, QByteArray(100000, 'z'));
        const QString dst = tmp.filePath("moved.bin");
        ConversionEngine::replaceItem(dst, src);
        QCOMPARE(readFile(dst), QByteArray(100000, 'z'));
        QVERIFY(!QFileInfo::exists(src));
    }
};

QTEST_GUILESS_MAIN(TestTemporaryFiles)
#include "tst_temporary_files.moc"
