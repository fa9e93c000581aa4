// Engines die with Velmora: a process driving an engine is killed with
// SIGKILL, and the engine it started is gone within seconds; a LibreOffice
// that outlived its Velmora on the private profile is ended before the next
// office conversion, which then succeeds; the hidden output a killed
// conversion was writing is removed at the next start.
#include "converters/engines/EngineRunners.h"
#include "converters/engines/StaleOfficeProcesses.h"
#include "core/ConversionEngine.h"
#include "core/StepContext.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <dirent.h>

namespace {

QString driverProgram()
{
    return QStringLiteral(VELMORA_BINARY_DIR "/bin/engine_driver");
}

// The state letter of /proc/<pid>/stat and the parent id, or nothing when the
// process is gone.
struct ProcessState {
    char state = 0;
    pid_t parent = 0;
};
std::optional<ProcessState> processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    return ProcessState{fields[0].isEmpty() ? char(0) : fields[0][0], pid_t(fields[1].toLong())};
}

bool isRunning(pid_t pid)
{
    const std::optional<ProcessState> state = processState(pid);
    return state && state->state != 'Z' && state->state != 'X';
}

QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toLong(&number));
        if (!number)
            continue;
        const std::optional<ProcessState> state = processState(pid);
        if (state && state->parent == parent && isRunning(pid))
            children.append(pid);
    }
    return children;
}

// Ends whatever a failed check left running.
struct Reaper {
    QList<pid_t> pids;
    ~Reaper()
    {
        for (const pid_t pid : pids)
            if (isRunning(pid))
                ::kill(pid, SIGKILL);
    }
};

} // namespace

class TestOrphanedEngines : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY2(QFileInfo(driverProgram()).isExecutable(), qPrintable(driverProgram()));
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
    }

    void ffmpegDiesWithItsDriver()
    {
        QProcess driver;
        driver.start(driverProgram(), {"ffmpeg", m_root.filePath("long.wav")});
        QVERIFY(driver.waitForStarted());
        Reaper reaper;
        QList<pid_t> engines;
        QTRY_VERIFY_WITH_TIMEOUT(!(engines = childrenOf(pid_t(driver.processId()))).isEmpty(), 30000);
        reaper.pids = engines;
        QCOMPARE(engines.size(), 1);
        QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(engines.first())).endsWith("ffmpeg"));

        QCOMPARE(::kill(pid_t(driver.processId()), SIGKILL), 0);
        QVERIFY(driver.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(engines.first()), 30000);
    }

    // A conversion killed while its engine writes the hidden staged output
    // beside the destination: the next start removes that file, and only it.
    void stagedOutputOfKilledRunIsRemovedAtNextStart()
    {
        const QString input = m_root.filePath("voice.wav");
        writeFile(input, "RIFF");
        const QString folder = m_root.filePath("staged-out");
        writeFile(folder + "/voice-earlier.aac", "KEEP");
        writeFile(folder + "/.Velmora-00000000-0000-0000-0000-000000000000.aac", "NOT RECORDED");
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // An engine that starts its output and works on until it is killed:
        // ffmpeg, which writes the staged output itself.
        const QString engine = m_root.filePath("slow-ffmpeg");
        writeFile(engine, "#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\nexec sleep 600\n");
        QVERIFY(QFile::setPermissions(engine, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        QProcess driver;
        driver.start(driverProgram(), {"convert", input, "aac", folder, "ffmpeg", engine});
        QVERIFY(driver.waitForStarted());
        Reaper reaper;
        auto newName = [&]() -> QString {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (!before.contains(name))
                    return name;
            return {};
        };
        QString staged;
        QTRY_VERIFY_WITH_TIMEOUT(!(staged = newName()).isEmpty() && readFile(QDir(folder).filePath(staged)) == "partial",
                                 30000);
        QVERIFY2(staged.startsWith(".Velmora-") && staged.endsWith(".aac"), qPrintable(staged));
        reaper.pids = childrenOf(pid_t(driver.processId()));
        QCOMPARE(::kill(pid_t(driver.processId()), SIGKILL), 0);
        QVERIFY(driver.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(staged)));

        ConversionEngine::removeStaleTemporaryItems();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(readFile(folder + "/voice-earlier.aac"), QByteArray("KEEP"));
    }

    // Whatever runs with our profile on its command line while this process
    // holds the profile is a leftover, and is ended first.
    void staleInstanceOnTheProfileIsEnded()
    {
        const QString profile = QStringLiteral("-env:UserInstallation=") + ConversionEngine::libreOfficeProfileURL();
        QProcess stale;
        stale.start(driverProgram(), {"linger", "--headless", profile});
        QVERIFY(stale.waitForStarted());
        Reaper reaper{{pid_t(stale.processId())}};
        QTRY_COMPARE(StaleOfficeProcesses::find(profile.toUtf8()), QList<pid_t>{pid_t(stale.processId())});

        const QString input = m_root.filePath("stale.txt");
        writeFile(input, "The okapi counted seven zebras.\n");
        QStringList lines;
        StepContext context;
        context.log = [&](const QString &line) { lines.append(line); };
        ConversionEngine::runLibreOffice("txt", "pdf", input, m_root.filePath("stale.pdf"), context);
        QVERIFY(readFile(m_root.filePath("stale.pdf")).startsWith("%PDF"));
        QVERIFY(stale.waitForFinished(10000));
        QCOMPARE(stale.exitStatus(), QProcess::CrashExit);
        QVERIFY2(lines.contains("Ended a LibreOffice left running on Velmora’s profile by an earlier session"),
                 qPrintable(lines.join('\n')));
    }

    void officeKilledMidRunLeavesNothingRunning()
    {
        const QString profile = QStringLiteral("-env:UserInstallation=") + ConversionEngine::libreOfficeProfileURL();
        const QString input = m_root.filePath("note.txt");
        writeFile(input, "The okapi counted seven zebras.\n");

        // A Velmora killed while soffice works on our profile.
        QProcess driver;
        driver.start(driverProgram(), {"office", input, m_root.filePath("first.pdf")});
        QVERIFY(driver.waitForStarted());
        Reaper reaper;
        QList<pid_t> office;
        QTRY_VERIFY_WITH_TIMEOUT((office = StaleOfficeProcesses::find(profile.toUtf8())).size() >= 2, 60000);
        reaper.pids = office;
        QCOMPARE(::kill(pid_t(driver.processId()), SIGKILL), 0);
        QVERIFY(driver.waitForFinished(10000));

        // Anything still running on the profile belongs to no Velmora now:
        // the next conversion ends it and does its work.
        const QString output = m_root.filePath("second.pdf");
        QStringList lines;
        StepContext context;
        context.log = [&](const QString &line) { lines.append(line); };
        ConversionEngine::runLibreOffice("txt", "pdf", input, output, context);
        QVERIFY(readFile(output).startsWith("%PDF"));
        for (const pid_t pid : office)
            QVERIFY2(!isRunning(pid), qPrintable(QString::number(pid)));
        QVERIFY(StaleOfficeProcesses::find(profile.toUtf8()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrphanedEngines)
#include "tst_orphanedengines.moc"
