// Temporary names, cleanup and the copy/replace helpers.
#include "core/ConversionEngine.h"
#include "core/Errors.h"
#include "core/StagingJournal.h"
#include "core/TemporaryItems.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char *name, const QByteArray &value) : m_name(name), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride() { qputenv(m_name, m_previous); }

private:
    const char *m_name;
    QByteArray m_previous;
};

} // namespace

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

    // Trees that a path-based walk cannot take apart: names that are not
    // UTF-8, a depth beyond PATH_MAX, read-only folders, links to the
    // outside (removed, never followed).
    void cleanupRemovesAwkwardTrees()
    {
        QTemporaryDir outside;
        writeFile(outside.filePath("keep.txt"), "KEEP");
        const QString dir = ConversionEngine::makeTemporaryDirectory();
        const QByteArray root = QFile::encodeName(dir);
        QVERIFY(::mkdir((root + "/caf\xe9").constData(), 0700) == 0);
        writeFile(QFile::decodeName(root) + "/plain.txt", "x");
        QVERIFY(::symlink(QFile::encodeName(outside.path()).constData(), (root + "/caf\xe9/door").constData()) == 0);
        // Deeper than PATH_MAX, created one folder at a time.
        int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        const QByteArray part(200, 'd');
        for (int depth = 0; depth * (part.size() + 1) <= 2 * PATH_MAX; ++depth) {
            QCOMPARE(::mkdirat(fd, part.constData(), 0700), 0);
            const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            QVERIFY(fd >= 0);
        }
        const int file = ::openat(fd, "deep\xff.txt", O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0);
        ::close(file);
        QCOMPARE(::symlinkat("/", fd, "root"), 0);
        ::close(fd);
        QCOMPARE(::chmod((root + "/caf\xe9").constData(), 0500), 0);

        ConversionEngine::cleanupTemporary({dir});
        struct stat st;
        QCOMPARE(::lstat(root.constData(), &st), -1);
        QCOMPARE(readFile(outside.filePath("keep.txt")), QByteArray("KEEP"));
    }

    // What a crashed run left in the temporary folder goes at the next start
    // by its lock alone (killedRunsPrivateFolderGoesAtTheNextStart): items
    // named as a run names them but without a lock of Velmora's, old or
    // fresh, stay, as does everything else (a user's own "Velmora-Notes"
    // folder with a free lock beside it, a "Velmora-<UUID>.docx" of theirs
    // too), and a link and what it points to are left alone.
    void staleItemsAreRemoved()
    {
        QTemporaryDir own;
        QTemporaryDir outside;
        const EnvironmentOverride restore("TMPDIR", QFile::encodeName(own.path()));
        writeFile(outside.filePath("target.txt"), "KEEP");
        const QString temp = own.path();
        const auto age = [](const QString &path, int days) {
            const timespec when{::time(nullptr) - days * 86400 - 60, 0};
            const timespec times[2] = {when, when};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        };
        // The names a run makes there.
        const auto ours = [] { return "Velmora-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
        const QString old = ours(), oldFile = ours(), link = ours(), busy = ours(), fresh = ours(),
                      iconset = ours() + ".iconset";
        writeFile(temp + "/" + old + "/page/001.png", "x");
        age(temp + "/" + old + "/page/001.png", 2);
        age(temp + "/" + old + "/page", 2);
        age(temp + "/" + old, 2);
        writeFile(temp + "/" + oldFile, "x");
        age(temp + "/" + oldFile, 3);
        writeFile(temp + "/" + iconset + "/icon_16x16.png", "x");
        age(temp + "/" + iconset + "/icon_16x16.png", 2);
        age(temp + "/" + iconset, 2);
        QCOMPARE(::symlink(QFile::encodeName(outside.filePath("target.txt")).constData(),
                           QFile::encodeName(temp + "/" + link).constData()), 0);
        age(temp + "/" + link, 2);
        writeFile(temp + "/" + busy + "/out.mp4", "still written");
        age(temp + "/" + busy, 2);
        writeFile(temp + "/" + fresh, "x");
        writeFile(temp + "/Other-OLD.txt", "x");
        age(temp + "/Other-OLD.txt", 5);
        // An installer's folder stays, however old: its script may still run.
        const QString installer = "Velmora-Install-0F0E2C1A-9A55-4D7B-8E2B-1C2D3E4F5A6B";
        writeFile(temp + "/" + installer + "/install.log", "x");
        age(temp + "/" + installer + "/install.log", 3);
        age(temp + "/" + installer, 3);
        // The user's own items whose names merely begin like ours.
        writeFile(temp + "/Velmora-Notes/todo.txt", "buy milk");
        age(temp + "/Velmora-Notes/todo.txt", 3);
        age(temp + "/Velmora-Notes", 3);
        writeFile(temp + "/Velmora-Notes.lock", "");
        writeFile(temp + "/Velmora-Drafts.txt", "x");
        age(temp + "/Velmora-Drafts.txt", 3);
        // The user's files named like ours, but with extensions Velmora never
        // gives an item of the temporary folder itself (a result they saved
        // there, a picture).
        const QString usersDocument = ours() + ".docx", usersPicture = ours() + ".png";
        writeFile(temp + "/" + usersDocument, "report");
        age(temp + "/" + usersDocument, 3);
        writeFile(temp + "/" + usersPicture, "x");
        age(temp + "/" + usersPicture, 3);
        QStringList expected = {"Other-OLD.txt", busy, fresh, installer, "Velmora-Notes", "Velmora-Notes.lock",
                                "Velmora-Drafts.txt", usersDocument, usersPicture, old, oldFile, link, iconset};
        if (::geteuid() == 0) {
            // Someone else's item, as only an administrator can make it here.
            const QString theirs = ours();
            writeFile(temp + "/" + theirs, "x");
            QCOMPARE(::chown(QFile::encodeName(temp + "/" + theirs).constData(), 65534, 65534), 0);
            age(temp + "/" + theirs, 4);
            expected << theirs;
        }

        ConversionEngine::removeStaleTemporaryItems();
        expected.sort();
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
                     .join(", "),
                 expected.join(", "));
        QCOMPARE(readFile(outside.filePath("target.txt")), QByteArray("KEEP"));
        QCOMPARE(readFile(temp + "/Velmora-Notes/todo.txt"), QByteArray("buy milk"));
    }

    // Velmora removes from the temporary folder only folders it made, by
    // the lock it leaves beside each: a user's file named as a folder of
    // Velmora's, a text file of theirs named as a lock (alone, beside a
    // folder, or empty as a lock once was) and a folder of theirs named as
    // an icon set stay, however old, with what they hold.
    void usersItemsNamedAsOursStay_data()
    {
        QTest::addColumn<QStringList>("items"); // "@" stands for a fresh name a run would make; a folder ends in "/"
        QTest::newRow("a file named as a folder") << QStringList{"@"};
        QTest::newRow("a text file named as a lock") << QStringList{"@.lock"};
        QTest::newRow("a text file named as the lock of a folder") << QStringList{"@/", "@/mine.txt", "@.lock"};
        QTest::newRow("an empty file named as the lock of a folder") << QStringList{"@/", "@/mine.txt", "@.lock="};
        QTest::newRow("a folder named as an icon set") << QStringList{"@.iconset/", "@.iconset/mine.txt"};
        QTest::newRow("a text file named as the lock of an icon set")
            << QStringList{"@.iconset/", "@.iconset/mine.txt", "@.iconset.lock"};
    }
    void usersItemsNamedAsOursStay()
    {
        QFETCH(QStringList, items);
        QTemporaryDir own;
        const EnvironmentOverride restore("TMPDIR", QFile::encodeName(own.path()));
        const QString name = "Velmora-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const timespec old{::time(nullptr) - 3 * 86400, 0};
        const timespec times[2] = {old, old};
        QMap<QString, QByteArray> contents;  // "=" at the end: an empty file
        for (QString item : items) {
            item.replace(QLatin1Char('@'), name);
            const QString path = own.filePath(item.chopped(item.endsWith(QLatin1Char('=')) ? 1 : 0));
            if (item.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(path));
            else
                writeFile(path, contents[path] = item.endsWith(QLatin1Char('=')) ? QByteArray() : "mine");
        }
        // Oldest last: writing into a folder makes it new again.
        for (auto item = items.crbegin(); item != items.crend(); ++item) {
            const QString path = own.filePath(QString(*item).replace(QLatin1Char('@'), name).remove(QLatin1Char('=')));
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }

        ConversionEngine::removeStaleTemporaryItems();
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            QCOMPARE(readFile(it.key()), it.value());
        for (const QString &item : items) {
            if (item.endsWith(QLatin1Char('/')))
                QVERIFY2(QFileInfo(own.filePath(QString(item).replace(QLatin1Char('@'), name))).isDir(), qPrintable(item));
        }
    }

    // An icon set being drawn is a private folder with its lock like any
    // other: that of a killed run goes at the next start, with its lock.
    void killedRunsIconSetGoesAtTheNextStart()
    {
        QTemporaryDir own;
        const EnvironmentOverride restore("TMPDIR", QFile::encodeName(own.path()));
        QProcess killed;
        killed.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/engine_driver"), {"folder", ".iconset"});
        QVERIFY(killed.waitForReadyRead(60000));
        const QString iconset = QString::fromLocal8Bit(killed.readLine()).trimmed();
        QVERIFY2(iconset.endsWith(QStringLiteral(".iconset")) && QFileInfo(iconset).isDir(), qPrintable(iconset));
        QVERIFY(QFileInfo(iconset + ".lock").isFile());
        writeFile(iconset + "/icon_16x16.png", "x");
        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(60000));

        ConversionEngine::removeStaleTemporaryItems();
        QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A step's private folder is marked in use for as long as its owner
    // lives. At the next start the folder of a run that was killed (an
    // ImageMagick pixel cache spilled into it) goes at once, with its lock;
    // the folders of running processes stay, also when a day old.
    void killedRunsPrivateFolderGoesAtTheNextStart()
    {
        QTemporaryDir own;
        const EnvironmentOverride restore("TMPDIR", QFile::encodeName(own.path()));
        const auto folderOf = [](QProcess &driver) {
            driver.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/engine_driver"), {"folder", "-"});
            return driver.waitForReadyRead(60000) ? QString::fromLocal8Bit(driver.readLine()).trimmed() : QString();
        };
        QProcess killed;
        const QString dead = folderOf(killed);
        QVERIFY2(QFileInfo(dead).isDir(), qPrintable(dead));
        QCOMPARE(QFileInfo(dead).absolutePath(), QFileInfo(own.path()).absoluteFilePath());
        writeFile(dead + "/cache/magick-pixels", QByteArray(4096, 'x'));
        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(60000));

        QProcess running;
        const QString alive = folderOf(running);
        QVERIFY(QFileInfo(alive).isDir());
        TemporaryItems mine;
        const QString ours = mine.newFolder();
        const timespec dayOld{::time(nullptr) - 2 * 86400, 0};
        const timespec times[2] = {dayOld, dayOld};
        for (const QString &folder : {alive, ours})
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);

        ConversionEngine::removeStaleTemporaryItems();
        QVERIFY(!QFileInfo::exists(dead));
        QStringList expected{QFileInfo(alive).fileName(), QFileInfo(alive).fileName() + ".lock",
                             QFileInfo(ours).fileName(), QFileInfo(ours).fileName() + ".lock"};
        expected.sort();
        QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name),
                 expected);

        // Ended in turn, the other run's folder goes at the following start.
        running.kill();
        QVERIFY(running.waitForFinished(60000));
        ConversionEngine::removeStaleTemporaryItems();
        QVERIFY(!QFileInfo::exists(alive));
        QVERIFY(!QFileInfo::exists(alive + ".lock"));
        QVERIFY(QFileInfo(ours).isDir());
    }

    // What the records of ended runs name beside their outputs is removed at
    // the next start: a staged file or package folder. A record still held by
    // a running conversion, a name that is not a staging name, a link, a
    // staging-like name nobody recorded, and the rest of the folder stay.
    void stagedLeftoversAreRemoved()
    {
        QTemporaryDir caches;
        QTemporaryDir outputs;
        const EnvironmentOverride restore("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
        const auto stagingName = [](const QString &extension) {
            return ".Velmora-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + "." + extension;
        };
        const QDir records(StagingJournal::folder());
        QVERIFY(QDir().mkpath(records.path()));
        // Records as a run killed in the middle of its conversion leaves them.
        const auto recordOfEndedRun = [&](const QString &path) {
            writeFile(records.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".staging"),
                      QFile::encodeName(path));
        };

        const QString stagedFile = outputs.filePath(stagingName("pdf"));
        writeFile(stagedFile, "");
        recordOfEndedRun(stagedFile);
        const QString stagedPackage = outputs.filePath(stagingName("rtfd"));
        writeFile(stagedPackage + "/TXT.rtf", "{\\rtf1}");
        recordOfEndedRun(stagedPackage);
        const QString usersFile = outputs.filePath("notes.txt");
        writeFile(usersFile, "KEEP");
        recordOfEndedRun(usersFile);
        const QString link = outputs.filePath(stagingName("txt"));
        QVERIFY(QFile::link(usersFile, link));
        recordOfEndedRun(link);
        const QString unrecorded = outputs.filePath(stagingName("png"));
        writeFile(unrecorded, "x");
        recordOfEndedRun(outputs.filePath(stagingName("gone")));
        const QString running = outputs.filePath(stagingName("mp4"));
        const StagingJournal live(running);
        writeFile(running, "being written");

        ConversionEngine::removeStaleTemporaryItems();
        QStringList expected = {QFileInfo(link).fileName(), QFileInfo(running).fileName(),
                                QFileInfo(unrecorded).fileName(), "notes.txt"};
        expected.sort();
        QStringList left = QDir(outputs.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, expected);
        QCOMPARE(readFile(usersFile), QByteArray("KEEP"));
        // Only the running conversion's record is left.
        QCOMPARE(records.entryList(QDir::Files | QDir::Hidden).size(), 1);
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
