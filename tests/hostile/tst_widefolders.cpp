// Pages saved where far more than their own files lie (the home folder and
// its hidden folders, where browsers and mail programs keep attachments and
// the desktop its thumbnails; every shared temporary place; a folder holding
// one of them, or holding where a hidden name links to) are read alone: the
// picture beside such a page stays out of
// the result, in process and through pandoc. A page in a folder of its own
// (one in the home folder, one inside a temporary place) keeps its picture.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <unistd.h>

namespace {

// What a result made of the picture: "embedded" (by its own size in a PDF,
// as a part of an EPUB, as a binary of an FB2) or "left out" (also when the
// conversion failed naming it as outside the document's folder); any other
// failure as it was reported.
QString outcome(const QString &result, const QString &target)
{
    if (result.startsWith(QLatin1String("failed: ")))
        return result.contains(QLatin1String("outside the document")) ? QStringLiteral("left out") : result;
    QFile file(result);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no result");
    const QByteArray bytes = file.readAll();
    bool embedded = false;
    if (target == QLatin1String("pdf")) {
        // A picture left out is drawn as a blank one-pixel stand-in.
        embedded = bytes.contains("/Subtype /Image\n/Width 37\n/Height 23\n");
    } else if (target == QLatin1String("epub")) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), result});
        unzip.waitForFinished(-1);
        embedded = unzip.readAllStandardOutput().contains(".png");
    } else {
        embedded = bytes.contains("<binary");
    }
    return embedded ? QStringLiteral("embedded") : QStringLiteral("left out");
}

} // namespace

class TestWideFolders : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // Converts `input` into `target` in a folder of the root, in process for
    // a PDF and through pandoc otherwise, and says what became of the picture.
    QString convert(const QString &input, const QString &target)
    {
        const QString outputs = m_root.filePath(QStringLiteral("out-") + QUuid::createUuid().toString(QUuid::Id128));
        if (!QDir().mkpath(outputs))
            return QStringLiteral("no output folder");
        QString result;
        try {
            result = ConversionEngine::convert(input, directConversion(QStringLiteral("html"), target, QStringLiteral("document")),
                                               outputs, QSet<QString>{QStringLiteral("pandoc")}, {}, {}, {});
        } catch (const PlatformError &error) {
            result = QStringLiteral("failed: ") + error.message();
        } catch (const ConversionFailure &failure) {
            result = QStringLiteral("failed: ") + failure.errorDescription();
        }
        return outcome(result, target);
    }

    // A page and its picture beside it in `folder`, under names of their
    // own; removed again by the guard returned.
    static QString writePage(const QString &folder)
    {
        const QString stem = QUuid::createUuid().toString(QUuid::Id128);
        const QString picture = QStringLiteral("holiday-") + stem + QStringLiteral(".png");
        QImage image(37, 23, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath(picture), "PNG"))
            return {};
        const QString page = QDir(folder).filePath(QStringLiteral("page-") + stem + QStringLiteral(".html"));
        writeFile(page, "<html><head><title>Holiday</title></head><body><p>Holiday</p><p><img src=\""
                            + picture.toUtf8() + "\" alt=\"holiday\"></p></body></html>\n");
        return page;
    }

    static void removePage(const QString &page)
    {
        QFile::remove(page);
        QFile::remove(QFileInfo(page).absolutePath() + QStringLiteral("/holiday-")
                      + QFileInfo(page).completeBaseName().mid(5) + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The user's places, made here: a home folder with its hidden
        // folders, a temporary folder and a runtime folder, each inside a
        // folder holding it.
        for (const char *folder : {"home/ann/Documents/report", "home/ann/.cache/thumbnails/large",
                                   "home/ann/.local/share/mail", "scratch/tmp", "run/user/1000",
                                   "disk/mail/inbox"})
            QVERIFY(QDir().mkpath(m_root.filePath(QString::fromLatin1(folder))));
        qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home/ann"))));
        qputenv("TMPDIR", QFile::encodeName(m_root.filePath(QStringLiteral("scratch/tmp"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("run/user/1000"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("cache"))));
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("home/ann/.cache")), m_root.filePath(QStringLiteral("cache-link"))));
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("home/ann")), m_root.filePath(QStringLiteral("home-link"))));
        // A mail program's folder moved to another disk, its hidden name left
        // as a link; and a hidden link to the folder that holds everything
        // here, which makes none of it a hidden folder's.
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("disk/mail")), m_root.filePath(QStringLiteral("home/ann/.thunderbird"))));
        QVERIFY(QFile::link(m_root.path(), m_root.filePath(QStringLiteral("home/ann/.everything"))));
        // Settings kept among the documents, their hidden name a link there.
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("home/ann/Documents/dotconfig"))));
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("home/ann/Documents/dotconfig")),
                            m_root.filePath(QStringLiteral("home/ann/.config"))));
    }

    // Each place × the in-process route (PDF) and pandoc's embedding ones.
    // A place starting with "/" is the machine's own shared place; the
    // others lie in the root.
    void picturesBesideAPage_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("picture");
        const QList<std::tuple<const char *, const char *, bool>> places = {
            {"the home folder", "home/ann", false},
            {"a hidden folder", "home/ann/.cache", false},
            {"below a hidden folder (thumbnails)", "home/ann/.cache/thumbnails/large", false},
            {"a mail program's attachments", "home/ann/.local/share/mail", false},
            {"a hidden folder that links to another disk", "home/ann/.thunderbird/inbox", false},
            {"where a hidden folder's link leads", "disk/mail/inbox", false},
            {"a folder holding where a hidden folder's link leads", "disk", false},
            {"a folder of the home folder holding where a hidden name links to", "home/ann/Documents", false},
            {"where a hidden name links to among the documents", "home/ann/Documents/dotconfig", false},
            {"a hidden folder through a link", "cache-link", false},
            {"the home folder through a link", "home-link", false},
            {"a folder holding the home folder", "home", false},
            {"the temporary folder", "scratch/tmp", false},
            {"a folder holding the temporary folder", "scratch", false},
            {"the runtime folder", "run/user/1000", false},
            {"a folder holding the runtime folder", "run/user", false},
            {"/tmp", "/tmp", false},
            {"/var/tmp", "/var/tmp", false},
            {"/dev/shm", "/dev/shm", false},
            {"a folder of the home folder", "home/ann/Documents/report", true},
            {"a folder named like a hidden one, deeper in home", "home/ann/Documents/.drafts", true},
            {"a folder named like a hidden one, outside home", "elsewhere/.cache", true},
            {"a folder of its own in the temporary folder", "scratch/tmp/mine", true},
            {"a folder of its own in the runtime folder", "run/user/1000/doc/4f2a", true},
        };
        for (const auto &[name, place, embedded] : places)
            for (const char *target : {"pdf", "epub", "fb2"})
                QTest::addRow("%s, %s", name, target)
                    << QString::fromLatin1(place) << QString::fromLatin1(target)
                    << (embedded ? QStringLiteral("embedded") : QStringLiteral("left out"));
    }

    void picturesBesideAPage()
    {
        QFETCH(QString, place);
        QFETCH(QString, target);
        QFETCH(QString, picture);
        const bool shared = place.startsWith(QLatin1Char('/'));
        if (shared && ::access(QFile::encodeName(place).constData(), W_OK) != 0)
            QSKIP("The shared place cannot be written here");
        const QString page = writePage(shared ? place : m_root.filePath(place));
        QVERIFY(!page.isEmpty());
        const auto remove = qScopeGuard([&] { removePage(page); });
        QCOMPARE(convert(page, target), picture);
    }

    // The home folder reached through a bind mount is the home folder: its
    // path, as the opened folder names it, is the mount's. The conversion
    // runs in a mount namespace of its own (root only, where one can be made).
    void homeThroughABindMount_data()
    {
        QTest::addColumn<QString>("target");
        for (const char *target : {"pdf", "epub", "fb2"})
            QTest::newRow(target) << QString::fromLatin1(target);
    }

    void homeThroughABindMount()
    {
        QFETCH(QString, target);
        if (::geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
            QSKIP("No mount namespace can be made here");
        const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
        QVERIFY(!pandoc.isEmpty());
        const QString home = m_root.filePath(QStringLiteral("home/ann"));
        const QString mount = m_root.filePath(QStringLiteral("mounted-home"));
        const QString outputs = m_root.filePath(QStringLiteral("out-mounted-") + target);
        QVERIFY(QDir().mkpath(mount) && QDir().mkpath(outputs));
        const QString page = writePage(home);
        QVERIFY(!page.isEmpty());
        const auto remove = qScopeGuard([&] { removePage(page); });
        const QString input = QDir(mount).filePath(QFileInfo(page).fileName());

        QProcess driver;
        driver.setProcessChannelMode(QProcess::MergedChannels);
        driver.start(QStringLiteral("unshare"),
                     {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                      QStringLiteral("-c"), QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\" convert \"$4\" \"$5\" \"$6\" pandoc \"$7\""),
                      QStringLiteral("sh"), home, mount, QStringLiteral(VELMORA_BINARY_DIR "/bin/engine_driver"), input, target,
                      outputs, pandoc});
        QVERIFY(driver.waitForFinished(240000));
        const QString said = QString::fromLocal8Bit(driver.readAll());
        QString result;
        if (driver.exitCode() != 0) {
            result = QStringLiteral("failed: ") + said;
        } else {
            const QStringList made = QDir(outputs).entryList(QDir::Files);
            QCOMPARE(made.size(), 1);
            result = QDir(outputs).filePath(made.first());
        }
        QCOMPARE(outcome(result, target), QStringLiteral("left out"));
    }
};

QTEST_MAIN(TestWideFolders)
#include "tst_widefolders.moc"
