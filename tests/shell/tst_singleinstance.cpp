// A second launch hands its files to the running instance over the user's
// local socket instead of opening a second window.
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// Runs a hand-over on a thread of its own, so the receiving instance on the
// test's thread can answer it.
bool handOverFromAnotherThread(const QString &serverName, const QList<QUrl> &files)
{
    // The value -1 means the client is still running; the thread stores 1 or 0, so any value of 0
    // or more marks that it has finished. The value is atomic because one thread writes it and
    // another reads it.
    std::atomic<int> result = -1;
    // The lambda captures result, serverName and files by reference. This holds only because the
    // thread is joined before the function returns. The client builds its own SingleInstance with
    // the same name on that thread.
    std::thread client([&] { result = SingleInstance(serverName).handOver(files) ? 1 : 0; });
    // The client waits for the answer of the instance on this thread, which
    // needs its events served meanwhile.
    const bool finished = QTest::qWaitFor([&] { return result.load() >= 0; }, 20000);
    // The thread is joined even after a timed-out wait, so it never outlives the references it
    // captured.
    client.join();
    // The result is true only when the wait ended in time and the client reported success.
    return finished && result.load() == 1;
}

// A new folder inside `base` whose path is `length` bytes long.
QString folderOfLength(const QString &base, int length)
{
    // The x's fill the path up to the exact length. For example, a base of 13 characters and a
    // length of 20 give base + "/" + 6 x's, which is 20 characters. Characters count as bytes only
    // because the callers' paths are plain ASCII.
    const QString folder = base + u'/' + QString(length - base.size() - 1, u'x');
    // mkpath also creates any missing parents. An empty string reports failure, and the callers
    // check for it.
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

// m_runtime is the user's runtime folder for the whole run. socketPath names sockets inside it, so
// each test gets its own socket file.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;

    QString socketPath(const char *name) const { return m_runtime.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        // Every socket path and the default name depend on this folder, so nothing can run without
        // it.
        QVERIFY(m_runtime.isValid());
        // The user's runtime folder: the default name lies inside it.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void defaultNameIsInTheUsersRuntimeFolder()
    {
        // With XDG_RUNTIME_DIR pointing at m_runtime, the default name is velmora.socket directly
        // inside that folder, with no subfolder.
        QCOMPARE(SingleInstance::defaultServerName(), m_runtime.filePath(QStringLiteral("velmora.socket")));
    }

    // Without a runtime folder the socket lies in a folder only this user can
    // enter: one that someone else made first, or a link, is never used.
    void withoutARuntimeFolderTheSocketIsInAFolderOfTheUsersOwn_data()
    {
        QTest::addColumn<QString>("before");  // what the temporary folder holds at the folder's name
        QTest::addColumn<bool>("inTemporary");  // else in the user's cache
        // Nothing there: the code must create the private folder itself.
        QTest::newRow("nothing") << QString() << true;
        // A folder of the user's own with mode 0777 is still used. The checks below require it to
        // end up at 0700.
        QTest::newRow("the user's own, left open") << QStringLiteral("open folder") << true;
        // A folder owned by another user id sends the socket to the cache folder.
        QTest::newRow("another user's folder") << QStringLiteral("foreign folder") << false;
        // Neither a link, even one to a folder the user owns, nor a plain file is taken as the
        // private folder.
        QTest::newRow("a link to a folder") << QStringLiteral("link") << false;
        QTest::newRow("a file") << QStringLiteral("file") << false;
    }

    void withoutARuntimeFolderTheSocketIsInAFolderOfTheUsersOwn()
    {
        QFETCH(QString, before);
        QFETCH(bool, inTemporary);
        QTemporaryDir temporary;
        QTemporaryDir cache;
        QTemporaryDir elsewhere;
        // This is the name the private folder under TMPDIR is expected to have: "velmora-"
        // followed by the numeric user id.
        const QString named = temporary.filePath(QStringLiteral("velmora-%1").arg(::getuid()));
        const QByteArray native = QFile::encodeName(named);
        if (before == QLatin1String("open folder") || before == QLatin1String("foreign folder")) {
            QCOMPARE(::mkdir(native.constData(), 0777), 0);
            // chmod follows mkdir because the umask may clear bits from the mode given to mkdir.
            QCOMPARE(::chmod(native.constData(), 0777), 0);
            // Only root may give a file to another user. A row that cannot set this up is skipped,
            // so it never tests a folder the user owns under that row's name.
            if (before == QLatin1String("foreign folder") && ::chown(native.constData(), 65534, 65534) != 0)
                QSKIP("making a folder of another user needs root");
        } else if (before == QLatin1String("link")) {
            // The link points at elsewhere, which the check further down requires to stay empty.
            QVERIFY(QFile::link(elsewhere.path(), named));
        } else if (before == QLatin1String("file")) {
            QFile file(named);
            // Opening for writing leaves an empty regular file at the folder's name.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // The environment is saved before it is changed. The scope guard puts it back on every way
        // out, including a failed check.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            // isNull tells an unset variable from an empty one, so a variable that was unset is
            // unset again instead of set to empty.
            tmpdir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
            cacheHome.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cacheHome);
        });
        // With no runtime folder, the name must come from TMPDIR or, failing that, from
        // XDG_CACHE_HOME.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

        const QString name = SingleInstance::defaultServerName();
        const QString folder = QFileInfo(name).path();
        // The socket's folder is expected to be the private folder under TMPDIR, or the cache's
        // Velmora folder when the private folder was rejected.
        QCOMPARE(folder, inTemporary ? named : cache.filePath(QStringLiteral("Velmora")));
        struct stat status {};
        // lstat is used rather than stat, so a link at the folder's path shows up as a link and
        // fails the S_ISDIR check.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_uid, ::getuid());
        // Only the permission bits are compared. They must be owner-only whatever the folder held
        // before.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        // Nothing may have been created through the link.
        QVERIFY(QDir(elsewhere.path()).isEmpty());

        // Two launches there find each other.
        SingleInstance running(name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);
        // The name is computed again, now with the folder in place. This shows that a later launch
        // arrives at the same socket.
        QVERIFY(handOverFromAnotherThread(SingleInstance::defaultServerName(), {QUrl::fromLocalFile("/data/a.mp4")}));
        // QTRY is used because the signal may be emitted after the hand-over has already returned
        // to the client.
        QTRY_COMPARE(received.size(), 1);
    }

    // A socket's path holds at most 106 bytes: a folder where it would be
    // longer is passed over, and with none left there is no single instance
    // (each launch opens its own window) and one line says so.
    void aSocketPathTooLongIsNotUsed_data()
    {
        // Each length counts the whole socket path, "/velmora.socket" included.
        QTest::addColumn<int>("runtime");    // the socket's path length in each folder; 0: no runtime folder
        QTest::addColumn<int>("temporary");
        QTest::addColumn<int>("cache");
        QTest::addColumn<QString>("used");   // the folder of the socket; empty: none
        // The runtime path is one byte over the limit. The temporary path is exactly 106 bytes, so
        // it fits and wins, and the cache is never reached.
        QTest::newRow("the runtime folder's too long") << 107 << 106 << 100 << "temporary";
        // There is no runtime folder and the temporary path is 107 bytes, so the cache path of
        // exactly 106 bytes is the one used.
        QTest::newRow("the temporary folder's a byte too long") << 0 << 107 << 106 << "cache";
        // No folder fits, so the name is empty.
        QTest::newRow("every folder's too long") << 200 << 200 << 200 << QString();
    }

    void aSocketPathTooLongIsNotUsed()
    {
        QFETCH(int, runtime);
        QFETCH(int, temporary);
        QFETCH(int, cache);
        QFETCH(QString, used);
        // Paths of chosen lengths grow from a short folder: the test's own
        // temporary folder may be longer than a socket path already.
        QTemporaryDir root(QStringLiteral("/tmp/vsi-XXXXXX"));
        QVERIFY(root.isValid());
        // canonicalFilePath resolves any link on the way to the root, so the lengths below are
        // those of the real path.
        const QString base = QFileInfo(root.path()).canonicalFilePath();
        const QString socket = QStringLiteral("/velmora.socket");
        const QString privateFolder = QStringLiteral("/velmora-%1").arg(::getuid());
        // The socket part is subtracted so the whole path has the row's length. For example, 107 -
        // 15 gives a 92-byte folder, and 92 + 15 = 107.
        const QString runtimeFolder = runtime ? folderOfLength(base + "/r", runtime - socket.size()) : QString();
        // The private folder's part is subtracted as well. With a user id of 1000 it is 13 bytes,
        // so a length of 106 leaves 106 - 15 - 13 = 78 bytes of folder.
        const QString temporaryFolder = folderOfLength(base + "/t", temporary - socket.size() - privateFolder.size());
        // Here the cache's "/Velmora" (8 bytes) is subtracted instead.
        const QString cacheFolder = folderOfLength(base + "/c", cache - socket.size() - int(strlen("/Velmora")));
        // The runtime folder is not checked, because it is empty on purpose when the row gives 0.
        QVERIFY(!temporaryFolder.isEmpty() && !cacheFolder.isEmpty());

        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
            tmpdir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
            cacheHome.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cacheHome);
        });
        // A length of 0 removes the runtime folder altogether.
        runtime ? qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder)) : qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporaryFolder));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder));

        const QString name = SingleInstance::defaultServerName();
        if (used.isEmpty()) {
            QCOMPARE(name, QString());
            // ignoreMessage both hides the expected warning and fails the test if no such warning
            // is emitted.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("single instance is off.*106 bytes")));
            SingleInstance first(name);
            // With an empty name, an instance can neither listen nor hand over. The hand-over
            // gives up within the 500 it is given instead of waiting.
            QVERIFY(!first.listen());
            QVERIFY(!SingleInstance(name).handOver({QUrl::fromLocalFile("/data/a.mp4")}, 500));
            // Returning early still runs the scope guard, which restores the environment.
            return;
        }
        const QString expected = used == QLatin1String("temporary") ? temporaryFolder + privateFolder + socket
                                                                     : cacheFolder + QStringLiteral("/Velmora") + socket;
        QCOMPARE(name, expected);
        // The limit applies to the encoded bytes, not to the characters, so the check is made on
        // the encoded name.
        QVERIFY(QFile::encodeName(name).size() <= 106);
        // Two launches there find each other.
        SingleInstance running(name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);
        QVERIFY(handOverFromAnotherThread(SingleInstance::defaultServerName(), {QUrl::fromLocalFile("/data/a.mp4")}));
        QTRY_COMPARE(received.size(), 1);
    }

    void nothingRunsNothingIsHandedOver()
    {
        // No instance listens at this path, so the hand-over fails instead of succeeding or
        // hanging.
        QVERIFY(!SingleInstance(socketPath("none.socket")).handOver({QUrl::fromLocalFile("/data/a.mp4")}, 500));
    }

    void runningInstanceReceivesTheFilesInOrder_data()
    {
        QTest::addColumn<QList<QUrl>>("files");
        // An empty list is still a hand-over. It arrives as one signal with an empty list, as the
        // comparison below requires.
        QTest::newRow("none: just come to the front") << QList<QUrl>{};
        QTest::newRow("two") << QList<QUrl>{QUrl::fromLocalFile("/data/b.mp4"), QUrl::fromLocalFile("/data/a.mov")};
        QList<QUrl> many;
        // The 5000 URLs, with spaces, '#' and a non-ASCII letter, check that a large list comes
        // through whole and in order.
        for (int i = 0; i < 5000; ++i)
            many.append(QUrl::fromLocalFile(QStringLiteral("/data/folder with spaces/%1 #ü.png").arg(i)));
        QTest::newRow("five thousand, odd names") << many;
    }

    void runningInstanceReceivesTheFilesInOrder()
    {
        QFETCH(QList<QUrl>, files);
        SingleInstance running(socketPath("order.socket"));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);
        QVERIFY(handOverFromAnotherThread(running.serverName(), files));
        QTRY_COMPARE(received.size(), 1);
        // The first element is the argument list of the first emission, and its first entry is the
        // list of URLs received.
        QCOMPARE(received.first().first().value<QList<QUrl>>(), files);
    }

    void secondInstanceDoesNotTakeTheSocket()
    {
        SingleInstance first(socketPath("taken.socket"));
        QVERIFY(first.listen());
        SingleInstance second(socketPath("taken.socket"));
        // The second instance must fail to listen without disturbing the first, which keeps its
        // socket.
        QVERIFY(!second.listen());
        QVERIFY(first.isListening());
    }

    void socketLeftByAnEndedInstanceIsReplaced()
    {
        // A bound socket file whose owner is gone, as after a crash.
        const QByteArray path = socketPath("stale.socket").toLocal8Bit();
        // A socket is bound and then closed without unlink. This leaves a socket file with no
        // listener behind it.
        const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(descriptor >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // qstrncpy truncates if needed and always ends with a terminating null. The path inside
        // m_runtime is short enough to fit whole.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        close(descriptor);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));

        SingleInstance running(QString::fromLocal8Bit(path));
        // Listening must succeed even though a file already exists at the path, and a later client
        // must reach this instance.
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);
        QVERIFY(handOverFromAnotherThread(running.serverName(), {QUrl::fromLocalFile("/data/x.heic")}));
        QTRY_COMPARE(received.size(), 1);
    }

    void garbageIsDroppedAndTheInstanceKeepsServing()
    {
        SingleInstance running(socketPath("garbage.socket"));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);
        QLocalSocket intruder;
        intruder.connectToServer(running.serverName());
        QVERIFY(intruder.waitForConnected(5000));
        // 64 bytes of 'x' are not a valid hand-over. The instance must close this connection and
        // emit nothing.
        intruder.write(QByteArray(64, 'x'));
        intruder.flush();
        // The disconnect only arrives while events are served, hence QTRY.
        QTRY_COMPARE(intruder.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);

        // After the bad client, the same instance still accepts a proper hand-over.
        QVERIFY(handOverFromAnotherThread(running.serverName(), {QUrl::fromLocalFile("/data/y.pdf")}));
        QTRY_COMPARE(received.size(), 1);
    }

    void secondLaunchOfTheProgramHandsOverAndQuits()
    {
        // The default name comes from the XDG_RUNTIME_DIR set in initTestCase. The spawned program
        // inherits that environment, so it computes the same socket.
        SingleInstance running;  // the default name, as the program uses
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::filesReceived);

        QTemporaryDir work;
        QProcess second;
        // The working directory is what the relative "clip.mp4" resolves against.
        second.setWorkingDirectory(work.path());
        second.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"),
                     {QStringLiteral("clip.mp4"), QStringLiteral("https://example.org/page"),
                      QUrl::fromLocalFile(work.filePath("Photo 1.HEIC")).toString()});
        QVERIFY(second.waitForStarted());
        // The spawned program gets up to 30 seconds both to hand over and to exit.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // Exit code 0 means that handing over counts as a successful launch.
        QCOMPARE(second.exitCode(), 0);
        // The relative name becomes an absolute file URL and the file URL stays as it is. The
        // https URL is dropped, and the order of the arguments is kept.
        QCOMPARE(received.first().first().value<QList<QUrl>>(),
                 (QList<QUrl>{QUrl::fromLocalFile(work.filePath("clip.mp4")),
                              QUrl::fromLocalFile(work.filePath("Photo 1.HEIC"))}));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
