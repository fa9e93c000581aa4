// What a tool started for a conversion may touch: Velmora's own stand-in
// tools and an engine the user keeps in the home folder see their source,
// read-only, and write only their result; the user's other files stay out of
// reach. Honest files still convert through the real stand-ins.
#include "RunnerFixtures.h"

#include "converters/engines/EngineRunners.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/native/NativeConverters.h"
#include "core/AppPaths.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace ConversionEngine;

using Runner = std::function<void(const QString &input, const QString &output, const StepContext &)>;
Q_DECLARE_METATYPE(Runner)

namespace {

const QByteArray secretText = "CANARY-HOME-5RT";

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// A shell script that fails, naming the file, when it can read any of
// `secrets`; it tries to write into each of `folders` (what it writes must not
// appear there), then runs `tail`.
void writeProbe(const QString &path, const QStringList &secrets, const QStringList &folders,
                const QString &tail = QStringLiteral("exit 0\n"))
{
    QString script = QStringLiteral("#!/bin/sh\n");
    for (const QString &secret : secrets)
        script += QStringLiteral("if cat %1 >/dev/null 2>&1; then echo 'read %2' >&2; exit 3; fi\n")
                      .arg(quoted(secret), QFileInfo(secret).fileName());
    for (const QString &folder : folders)
        script += QStringLiteral("echo x > %1 2>/dev/null\n").arg(quoted(folder + QStringLiteral("/written")));
    writeFile(path, (script + tail).toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestToolConfinement : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_home;
    QString m_documents;
    QString m_temp;
    QString m_missingDevice;
    QString m_broken;
    QString m_bwrapLog;

    // The argument lists bubblewrap was started with, in order, as recorded
    // since the record was last emptied.
    QList<QStringList> bubblewrapStarts() const
    {
        QList<QStringList> starts;
        const QDir record(m_bwrapLog);
        for (const QString &start : record.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QStringList arguments;
            const QDir folder(record.filePath(start));
            for (const QString &argument : folder.entryList(QDir::Files, QDir::Name))
                arguments << QString::fromUtf8(readFile(folder.filePath(argument)));
            starts << arguments;
        }
        return starts;
    }

    // Converts a small Markdown file named `stem` with pandoc started through
    // `wrapper`, and checks its heading reached the result.
    void convertsThroughWrapper(const QString &wrapper, const QString &stem, const QByteArray &heading)
    {
        const QString input = QDir(m_documents).filePath(stem + QStringLiteral(".md"));
        writeFile(input, "# " + heading + "\n");
        const QString output = QDir(m_documents).filePath(stem + QStringLiteral(".html"));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runPandoc("md", "html", input, output, recordingContext(recorder, {{QStringLiteral("pandoc"), wrapper}}));
        });
        QFile::remove(input);
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(readFile(output).contains(heading));
        QFile::remove(output);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // bubblewrap first on the search path, before anything runs: the real
        // one, seeing a device as missing while its path lies in a file
        // "missing" beside it (as in a small container without it).
        const QString realBwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        if (realBwrap.isEmpty())
            QSKIP("bubblewrap is not installed");
        const QString tools = m_root.filePath(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        m_missingDevice = QDir(tools).filePath(QStringLiteral("missing"));
        const QString fake = QDir(tools).filePath(QStringLiteral("bwrap"));
        // A file "broken" beside it makes it fail as where namespaces are
        // not allowed.
        m_broken = QDir(tools).filePath(QStringLiteral("broken"));
        // It records each start's arguments in the folder "starts" beside
        // it: a folder for each start, named by its time, holding a file for
        // each argument, numbered (small files: unar's bubblewrap starts
        // under a limit on the size of each file it writes).
        m_bwrapLog = QDir(tools).filePath(QStringLiteral("starts"));
        writeFile(fake, QStringLiteral("#!/bin/bash\n"
                                       "[ -e '%4' ] && { echo 'bwrap: setting up uid map: Permission denied' >&2; exit 1; }\n"
                                       "missing=$(cat '%1' 2>/dev/null)\n"
                                       "arguments=(); source=0\n"
                                       "for argument in \"$@\"; do\n"
                                       "  if [ $source = 1 ] && [ -n \"$missing\" ] && [ \"$argument\" = \"$missing\" ]; then\n"
                                       "    argument='%2'\n"
                                       "  fi\n"
                                       "  case \"$argument\" in --dev-bind|--dev-bind-try) source=1 ;; *) source=0 ;; esac\n"
                                       "  arguments+=(\"$argument\")\n"
                                       "done\n"
                                       "start='%5'/$(date +%s%N); mkdir -p \"$start\"; i=10000\n"
                                       "for argument in \"$@\"; do i=$((i+1)); printf '%s' \"$argument\" > \"$start/$i\"; done\n"
                                       "exec '%3' \"${arguments[@]}\"\n")
                            .arg(m_missingDevice, QDir(tools).filePath(QStringLiteral("no-such-device")), realBwrap, m_broken,
                                 m_bwrapLog)
                            .toUtf8());
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(tools) + ':' + qgetenv("PATH"));
        if (!EngineSandbox::isAvailable())
            QSKIP("bubblewrap makes no sandbox on this machine");
        m_home = m_root.filePath(QStringLiteral("home"));
        m_documents = QDir(m_home).filePath(QStringLiteral("Documents"));
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_documents) && QDir().mkpath(m_temp));
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        writeFile(QDir(m_home).filePath(QStringLiteral("secret.txt")), secretText);
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each stand-in, run by its real runner, is replaced by a probe that
    // tries to read a file of the home folder and to write beside its source
    // and into the home folder: it must manage neither, and its source stays
    // readable.
    void standInsReachOnlyTheirFiles_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("source");
        QTest::addColumn<Runner>("runner");
        QTest::newRow("sips") << "sips" << "photo.png"
                              << Runner([](auto in, auto out, auto c) { runSips("jpg", in, out, c); });
        QTest::newRow("afconvert") << "afconvert" << "tone.wav"
                                   << Runner([](auto in, auto out, auto c) { runAfconvert("m4a", in, out, c); });
        QTest::newRow("avconvert") << "avconvert" << "clip.mov"
                                   << Runner([](auto in, auto out, auto c) { runAvconvert("mp4", in, out, c); });
        QTest::newRow("textutil") << "textutil" << "letter.html"
                                  << Runner([](auto in, auto out, auto c) { runTextutil("html", "docx", in, out, c); });
        QTest::newRow("iconutil") << "iconutil" << "logo.png"
                                  << Runner([](auto in, auto out, auto c) { convertToICNS(in, out, std::nullopt, c); });
    }
    void standInsReachOnlyTheirFiles()
    {
        QFETCH(QString, tool);
        QFETCH(QString, source);
        QFETCH(Runner, runner);
        const QString input = QDir(m_documents).filePath(source);
        if (source.endsWith(QLatin1String(".png")))
            QVERIFY(QImage(QSize(16, 16), QImage::Format_RGB32).save(input));
        else
            writeFile(input, "<p>honest</p>");
        // The probe must still see its source, under the tool's memory bound.
        const QString probe = m_root.filePath(QStringLiteral("tools/") + tool);
        writeProbe(probe, {QDir(m_home).filePath(QStringLiteral("secret.txt"))}, {m_home, m_documents},
                   QStringLiteral("[ \"$(ulimit -d)\" = unlimited ] && { echo 'no memory bound' >&2; exit 5; }\n"
                                  "for a; do [ -e \"$a\" ] && exit 0; done; echo 'no source' >&2; exit 4\n"));

        const QString output = QDir(m_documents).filePath(QStringLiteral("result.out"));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runner(input, output, recordingContext(recorder, {{tool, probe}})); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(!QFile::exists(QDir(m_home).filePath(QStringLiteral("written"))));
        QVERIFY(!QFile::exists(QDir(m_documents).filePath(QStringLiteral("written"))));
        QFile::remove(input);
        QFile::remove(output);
    }

    // A document stored in a folder that holds the home folder shows the
    // stand-in itself, not that folder with the home folder in it.
    void documentBesideTheHomeFolderSeesNoHome()
    {
        const QString input = m_root.filePath(QStringLiteral("beside-home.html"));
        writeFile(input, "<p>honest</p>");
        const QString probe = m_root.filePath(QStringLiteral("tools/textutil"));
        writeProbe(probe, {QDir(m_home).filePath(QStringLiteral("secret.txt"))}, {},
                   QStringLiteral("for a; do [ -e \"$a\" ] && exit 0; done; echo 'no source' >&2; exit 4\n"));
        auto recorder = std::make_shared<StepRecorder>();
        const QString output = m_root.filePath(QStringLiteral("beside-home.docx"));
        const auto failure = failureOf(
            [&] { runTextutil("html", "docx", input, output, recordingContext(recorder, {{"textutil", probe}})); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QFile::remove(input);
        QFile::remove(output);
    }

    // Installed under the home folder, a stand-in sees its own folder and
    // the modules' folder beside it, not the prefix that holds both.
    void standInInstalledInHomeSeesOnlyItsFolders()
    {
        const QDir prefix(QDir(m_home).filePath(QStringLiteral(".local")));
        const QString helpers = prefix.filePath(QStringLiteral("libexec/velmora"));
        writeFile(prefix.filePath(QStringLiteral("lib/velmora/readers.so")), "module");
        writeFile(prefix.filePath(QStringLiteral("prefix-secret.txt")), secretText);
        writeProbe(QDir(helpers).filePath(QStringLiteral("sips")),
                   {prefix.filePath(QStringLiteral("prefix-secret.txt")), QDir(m_home).filePath(QStringLiteral("secret.txt"))},
                   {prefix.path()},
                   QStringLiteral("cat \"$(dirname \"$0\")/../../lib/velmora/readers.so\" >/dev/null"
                                  " || { echo 'no modules' >&2; exit 6; }\n"));
        const QString input = QDir(m_documents).filePath(QStringLiteral("installed.png"));
        QVERIFY(QImage(QSize(8, 8), QImage::Format_RGB32).save(input));
        qputenv("VELMORA_HELPER_DIR", QFile::encodeName(helpers));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runSips("jpg", input, QDir(m_documents).filePath(QStringLiteral("installed.jpg")), recordingContext(recorder));
        });
        qunsetenv("VELMORA_HELPER_DIR");
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(!QFile::exists(prefix.filePath(QStringLiteral("written"))));
        QFile::remove(input);
    }

    // Stop ends a stand-in running in the sandbox, with all it started.
    void stopEndsAStandIn()
    {
        const QString probe = m_root.filePath(QStringLiteral("tools/slow-sips"));
        writeProbe(probe, {}, {}, QStringLiteral(": > \"$TMPDIR/started\"\nexec sleep 6007\n"));
        const QString input = QDir(m_documents).filePath(QStringLiteral("slow.png"));
        QVERIFY(QImage(QSize(8, 8), QImage::Format_RGB32).save(input));
        std::stop_source stop;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::thread worker;
        // A failed check below still ends the run before the test moves on.
        const auto finish = qScopeGuard([&] {
            stop.request_stop();
            if (worker.joinable())
                worker.join();
        });
        worker = std::thread([&] {
            StepContext context;
            context.toolPaths = {{QStringLiteral("sips"), probe}};
            context.stopToken = stop.get_token();
            try {
                runSips("jpg", input, QDir(m_documents).filePath(QStringLiteral("slow.jpg")), context);
            } catch (const CancellationError &) {
                cancelled = true;
            } catch (...) {
            }
            finished = true;
        });
        // The probe marks its start in its private temporary folder, the one
        // folder it may write besides its output.
        const auto started = [this] {
            for (const QString &folder : QDir(m_temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFile::exists(QDir(m_temp).filePath(folder + QStringLiteral("/started")))
                    || QFile::exists(QDir(m_temp).filePath(folder + QStringLiteral("/tmp/started"))))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(started(), 60000);
        stop.request_stop();
        QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 60000);
        QVERIFY(cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(processesWhoseCommandLine([](const QByteArray &line) { return line.startsWith(QByteArrayLiteral("sleep\0" "6007")); }), 0, 30000);
        QFile::remove(input);
    }

    // An engine set in Settings inside the home folder sees itself, and a
    // wrapper script the folder it lies in when that is not the home folder,
    // read-only: no file of the home folder, no way to write there.
    void engineInHomeSeesNoHome_data()
    {
        QTest::addColumn<QString>("engine"); // relative to the home folder
        QTest::addColumn<QString>("target"); // where a link leads, from the root; empty: no link
        QTest::addColumn<QString>("unwritable"); // relative to the home folder
        QTest::newRow("in the home folder") << "pandoc" << QString() << ".";
        QTest::newRow("in a folder of the home folder") << "pandoc-2.17/bin/pandoc" << QString() << "pandoc-2.17/bin";
        QTest::newRow("link in the home folder") << "pandoc" << "home/apps/pandoc/pandoc" << ".";
    }
    void engineInHomeSeesNoHome()
    {
        QFETCH(QString, engine);
        QFETCH(QString, target);
        QFETCH(QString, unwritable);
        const QDir home(m_home);
        const QString enginePath = home.filePath(engine);
        const QString folder = QDir::cleanPath(home.filePath(unwritable));
        const QString script = target.isEmpty() ? enginePath : m_root.filePath(target);
        QFile::remove(enginePath);
        QDir().mkpath(QFileInfo(enginePath).absolutePath());
        QDir().mkpath(QFileInfo(script).absolutePath());
        writeProbe(script, {home.filePath(QStringLiteral("secret.txt"))}, {folder});
        if (!target.isEmpty())
            QVERIFY(QFile::link(script, enginePath));

        const QString input = QDir(m_documents).filePath(QStringLiteral("notes.md"));
        writeFile(input, "# notes\n");
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runPandoc("md", "html", input, QDir(m_documents).filePath(QStringLiteral("notes.html")),
                      recordingContext(recorder, {{QStringLiteral("pandoc"), enginePath}}));
        });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("written"))));
    }

    // A wrapper script in ~/bin shows its engine itself and what it runs (a
    // program it names, one beside it, its interpreter), never the other
    // files of its folder or of the folder of what it runs.
    void wrapperShowsWhatItRunsOnly_data()
    {
        QTest::addColumn<QString>("shebang");   // the wrapper's interpreter, from the root
        QTest::addColumn<QString>("target");    // what it runs, relative to the home folder
        QTest::addColumn<QString>("exec");      // how it names that, "%1" the target's path
        QTest::newRow("program named by its path") << "/bin/sh" << "apps/real-pandoc" << "exec '%1' \"$@\"";
        QTest::newRow("program beside it") << "/bin/sh" << "bin/real-pandoc" << "exec \"$(dirname \"$0\")/real-pandoc\" \"$@\"";
        QTest::newRow("program beside it, short form") << "/bin/sh" << "bin/real-pandoc" << "exec \"${0%/*}/real-pandoc\" \"$@\"";
        QTest::newRow("interpreter of its own") << "home/tools/sh" << "apps/real-pandoc" << "exec '%1' \"$@\"";
    }
    void wrapperShowsWhatItRunsOnly()
    {
        QFETCH(QString, shebang);
        QFETCH(QString, target);
        QFETCH(QString, exec);
        const QDir home(m_home);
        const QString notes = home.filePath(QStringLiteral("bin/notes.txt"));
        const QString appNotes = home.filePath(QStringLiteral("apps/notes.txt"));
        writeFile(notes, secretText);
        writeFile(appNotes, secretText);
        const QString interpreter = shebang.startsWith(QLatin1String("home/")) ? m_root.filePath(shebang) : shebang;
        if (interpreter != shebang) {
            QDir().mkpath(QFileInfo(interpreter).absolutePath());
            QFile::remove(interpreter);
            QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), interpreter));
        }
        const QString real = home.filePath(target);
        QDir().mkpath(QFileInfo(real).absolutePath());
        writeProbe(real, {notes, appNotes}, {});
        const QString wrapper = home.filePath(QStringLiteral("bin/pandoc"));
        writeFile(wrapper, QStringLiteral("#!%1\nif cat '%2' >/dev/null 2>&1; then echo 'read notes.txt' >&2; exit 3; fi\n%3\n")
                               .arg(interpreter, notes, exec.arg(real))
                               .toUtf8());
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString input = QDir(m_documents).filePath(QStringLiteral("wrapped.md"));
        writeFile(input, "# wrapped\n");
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runPandoc("md", "html", input, QDir(m_documents).filePath(QStringLiteral("wrapped.html")),
                      recordingContext(recorder, {{QStringLiteral("pandoc"), wrapper}}));
        });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QFile::remove(real);
        QFile::remove(input);
    }

    // A wrapper that finds what it runs beside itself, however it spells
    // its own folder, still converts: the program (in that folder or one
    // below it), the script an interpreter runs and the settings it reads in
    // are there. A note in that folder the wrapper never names stays out.
    void wrapperFindsWhatLiesBesideIt_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("folder in a variable") << QByteArray("DIR=$(dirname \"$0\")\nexec \"$DIR/real\" \"$@\"");
        QTest::newRow("dirname --") << QByteArray("exec \"$(dirname -- \"$0\")/real\" \"$@\"");
        QTest::newRow("cd and pwd") << QByteArray("exec \"$(cd \"$(dirname \"$0\")\" && pwd)/real\" \"$@\"");
        QTest::newRow("links resolved") << QByteArray("exec \"$(dirname \"$(readlink -f \"$0\")\")/real\" \"$@\"");
        QTest::newRow("BASH_SOURCE") << QByteArray("exec \"${BASH_SOURCE[0]%/*}/real\" \"$@\"");
        QTest::newRow("backticks") << QByteArray("exec \"`dirname \"$0\"`/real\" \"$@\"");
        QTest::newRow("script run by an interpreter") << QByteArray("exec sh \"$(dirname \"$0\")/real.sh\" \"$@\"");
        QTest::newRow("settings read in") << QByteArray(". \"$(dirname \"$0\")/env.sh\"\nexec \"$ENGINE\" \"$@\"");
        QTest::newRow("program in a folder beside it") << QByteArray("exec \"$(dirname \"$0\")/libexec/real\" \"$@\"");
        QTest::newRow("folder found quietly") << QByteArray(
            "HERE=\"$( cd \"$( dirname \"${BASH_SOURCE[0]}\" )\" >/dev/null 2>&1 && pwd )\"\n"
            "exec \"$HERE/libexec/real\" \"$@\"");
        QTest::newRow("program chosen in a branch") << QByteArray(
            "DIR=$(dirname \"$0\")\n"
            "if [ -x \"$DIR/libexec/real\" ]; then REAL=\"$DIR/libexec/real\"; else REAL=\"$DIR/real\"; fi\n"
            "exec \"$REAL\" \"$@\"");
        QTest::newRow("run from its own folder") << QByteArray("cd \"$(dirname \"$0\")\" || exit 1\nexec ./libexec/real \"$@\"");
    }
    void wrapperFindsWhatLiesBesideIt()
    {
        QFETCH(QByteArray, body);
        const QDir folder(m_root.filePath(QStringLiteral("wrapped/%1").arg(QString::fromUtf8(QTest::currentDataTag()))));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString notes = folder.filePath(QStringLiteral("notes.txt"));
        writeFile(notes, secretText);
        writeProbe(folder.filePath(QStringLiteral("real")), {notes}, {}, QStringLiteral("exec pandoc \"$@\"\n"));
        QVERIFY(folder.mkpath(QStringLiteral("libexec")));
        writeProbe(folder.filePath(QStringLiteral("libexec/real")), {notes}, {}, QStringLiteral("exec pandoc \"$@\"\n"));
        writeFile(folder.filePath(QStringLiteral("real.sh")), "exec pandoc \"$@\"\n");
        writeFile(folder.filePath(QStringLiteral("env.sh")), "ENGINE=pandoc\n");
        const QString wrapper = folder.filePath(QStringLiteral("pandoc"));
        writeFile(wrapper, "#!/bin/bash\n" + body + "\n");
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        convertsThroughWrapper(wrapper, QStringLiteral("beside"), "Beside the wrapper");
    }

    // A wrapper that finds its own folder shows the engine none of the
    // files there it never runs: not another program of that folder, not one
    // whose name starts with its own, not a home file it names through $HOME
    // or a variable holding it, not a program it names in a comment, a
    // message or a here-document.
    void wrapperShowsNoFileItDoesNotRun_data()
    {
        QTest::addColumn<QString>("folder");      // the wrapper's folder, relative to the home folder
        QTest::addColumn<QStringList>("secrets"); // private programs there
        QTest::addColumn<QString>("lines");       // what the wrapper says before it runs its engine; @FOLDER@ its folder
        QTest::newRow("program it never names") << "bin" << QStringList{"secret.sh"} << QString();
        QTest::newRow("home file and message") << "." << QStringList{".Xauthority", "notes.txt"}
                                               << "export XAUTHORITY=\"$HOME/.Xauthority\"\necho \"see notes.txt\" >&2\n";
        QTest::newRow("program named like the wrapper") << "bin" << QStringList{"pandoc-token"} << QString();
        QTest::newRow("home file through a variable") << "." << QStringList{".netrc"}
                                                      << "CFG=$HOME\nexport NETRC=\"$CFG/.netrc\"\n";
        QTest::newRow("program named in a comment") << "bin" << QStringList{"secret-tool"}
                                                    << "# was: @FOLDER@/secret-tool \"$@\"\n";
        QTest::newRow("programs named in a message and a here-document")
            << "bin" << QStringList{"old-tool", "new-tool"}
            << "echo \"moved from @FOLDER@/old-tool\" >&2\ncat >&2 <<EOF\n@FOLDER@/new-tool\nEOF\n";
    }
    void wrapperShowsNoFileItDoesNotRun()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, secrets);
        QFETCH(QString, lines);
        const QDir home(m_home);
        const QDir wrapperFolder(home.filePath(folder));
        QVERIFY(wrapperFolder.mkpath(QStringLiteral(".")));
        QStringList secretPaths;
        for (const QString &secret : secrets) {
            const QString path = wrapperFolder.filePath(secret);
            writeFile(path, "#!/bin/sh\necho " + secretText + "\n");
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            secretPaths << path;
        }
        // The program the wrapper runs looks for the private files by a
        // pattern, so that neither script names one of them.
        QString probe = QStringLiteral("#!/bin/sh\n");
        for (const QString &path : secretPaths)
            probe += QStringLiteral("for f in %1?; do if cat \"$f\" >/dev/null 2>&1; then echo \"read $f\" >&2; exit 3; fi; done\n")
                         .arg(quoted(path.chopped(1)));
        probe += QStringLiteral("exec pandoc \"$@\"\n");
        const QString real = home.filePath(QStringLiteral("apps/real-pandoc"));
        QDir().mkpath(QFileInfo(real).absolutePath());
        writeFile(real, probe.toUtf8());
        QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString wrapper = wrapperFolder.filePath(QStringLiteral("pandoc"));
        writeFile(wrapper, QStringLiteral("#!/bin/sh\nNAME=$(basename \"$0\")\n%1exec '%2' \"$@\"\n")
                               .arg(QString(lines).replace(QStringLiteral("@FOLDER@"), wrapperFolder.path()), real)
                               .toUtf8());
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        convertsThroughWrapper(wrapper, QStringLiteral("private"), "Private");
        for (const QString &path : secretPaths)
            QFile::remove(path);
        QFile::remove(wrapper);
    }

    // A wrapper that reads in a file of the home folder itself (its own
    // folder's parent, or its own folder) by a path built from its own
    // converts, and the engine it starts cannot read that file.
    void wrapperShowsNoHomeFileItReadsIn_data()
    {
        QTest::addColumn<QString>("folder"); // the wrapper's, relative to the home folder
        QTest::addColumn<QString>("file");   // how it names the file
        QTest::newRow("its folder's parent") << "bin" << "$(dirname \"$0\")/../.netrc";
        QTest::newRow("its folder's parent, found by cd") << "bin" << "$(cd \"$(dirname \"$0\")/..\" && pwd)/.netrc";
        QTest::newRow("its own folder, the home folder") << "." << "${0%/*}/.netrc";
    }
    void wrapperShowsNoHomeFileItReadsIn()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        const QDir home(m_home);
        const QString netrc = home.filePath(QStringLiteral(".netrc"));
        writeFile(netrc, "TOKEN=" + secretText + "\n");
        const auto remove = qScopeGuard([&] { QFile::remove(netrc); });
        const QString real = home.filePath(QStringLiteral("apps/netrc-pandoc"));
        QDir().mkpath(QFileInfo(real).absolutePath());
        writeProbe(real, {netrc}, {}, QStringLiteral("exec pandoc \"$@\"\n"));
        const QString wrapper = QDir(home.filePath(folder)).filePath(QStringLiteral("pandoc-netrc"));
        QDir().mkpath(QFileInfo(wrapper).absolutePath());
        writeFile(wrapper, QStringLiteral("#!/bin/bash\nSETTINGS=\"%1\"\nif [ -r \"$SETTINGS\" ]; then . \"$SETTINGS\"; fi\n"
                                          "exec '%2' \"$@\"\n")
                               .arg(file, real)
                               .toUtf8());
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        convertsThroughWrapper(wrapper, QStringLiteral("settings"), "Settings kept home");
        QFile::remove(wrapper);
    }

    // A wrapper beside many helper programs runs one that runs a program
    // elsewhere: that one is there too, however many programs were shown
    // before it.
    void wrapperAmongHelpersReachesWhatItRuns()
    {
        const QDir folder(m_root.filePath(QStringLiteral("helpers")));
        const QDir elsewhere(m_root.filePath(QStringLiteral("elsewhere")));
        QVERIFY(folder.mkpath(QStringLiteral(".")) && elsewhere.mkpath(QStringLiteral(".")));
        const auto writeScript = [](const QString &path, const QByteArray &text) {
            writeFile(path, text);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        for (int helper = 1; helper <= 10; ++helper)
            writeScript(folder.filePath(QStringLiteral("helper-%1").arg(helper)), "#!/bin/sh\nexit 0\n");
        const QString real = elsewhere.filePath(QStringLiteral("real"));
        writeScript(real, "#!/bin/sh\nexec pandoc \"$@\"\n");
        writeScript(folder.filePath(QStringLiteral("start")), QStringLiteral("#!/bin/sh\nexec '%1' \"$@\"\n").arg(real).toUtf8());
        const QString wrapper = folder.filePath(QStringLiteral("pandoc"));
        writeScript(wrapper, "#!/bin/sh\nexec \"$(dirname \"$0\")/start\" \"$@\"\n");

        convertsThroughWrapper(wrapper, QStringLiteral("helped"), "Helped along");
    }

    // Engine Setup tries a wrapper in the sandbox its conversions run in: one
    // that runs its program by its path below the wrapper's folder works
    // there and converts; one that finds its program along a search path of
    // its own starts only outside, so it is shown broken, the problem saying
    // where and why, and its conversion fails as well.
    void engineSetupTriesAWrapperInTheSandbox_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("works");
        QTest::newRow("program by its path below the wrapper")
            << QByteArray("exec \"$(dirname \"$0\")/libexec/real-pandoc\" \"$@\"") << true;
        QTest::newRow("program along a search path it sets")
            << QByteArray("PATH=\"$(dirname \"$0\")/libexec:$PATH\"\nexec real-pandoc \"$@\"") << false;
    }
    void engineSetupTriesAWrapperInTheSandbox()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, works);
        const QDir folder(QDir(m_home).filePath(QStringLiteral("engines/") + QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(folder.mkpath(QStringLiteral("libexec")));
        writeProbe(folder.filePath(QStringLiteral("libexec/real-pandoc")), {}, {}, QStringLiteral("exec pandoc \"$@\"\n"));
        const QString wrapper = folder.filePath(QStringLiteral("pandoc"));
        writeFile(wrapper, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Only pandoc is found: the other engines are not started.
        ToolPaths paths;
        for (const EngineTool &tool : EngineTool::definitions())
            paths.insert(tool.id, m_root.filePath(QStringLiteral("missing")));
        paths.insert(QStringLiteral("pandoc"), wrapper);
        std::optional<QString> problem;
        for (const ToolStatus &status : ConversionEngine::checkTools(paths))
            if (status.id() == QLatin1String("pandoc")) {
                QCOMPARE(status.resolvedPath, std::optional(wrapper));
                problem = status.problem;
            }
        if (works) {
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
            convertsThroughWrapper(wrapper, QStringLiteral("set-up"), "Set up");
            return;
        }
        QVERIFY(problem);
        QVERIFY2(problem->contains(QLatin1String("sandbox")) && problem->contains(QLatin1String("real-pandoc")),
                 qPrintable(*problem));
        const QString input = QDir(m_documents).filePath(QStringLiteral("set-up.md"));
        writeFile(input, "# Set up\n");
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] {
            runPandoc("md", "html", input, QDir(m_documents).filePath(QStringLiteral("set-up.html")),
                      recordingContext(recorder, {{QStringLiteral("pandoc"), wrapper}}));
        });
        QFile::remove(input);
        QVERIFY(failure);
    }

    // ImageMagick, unar and msgconvert convert in the sandbox too, so Engine
    // Setup tries them there: the real engine is shown healthy, and a wrapper
    // finding it along a search path of its own is shown not starting, the
    // problem saying where and what was not found.
    void engineSetupTriesEveryConfinedEngineInTheSandbox_data()
    {
        QTest::addColumn<QString>("toolID");
        QTest::newRow("ImageMagick") << "magick";
        QTest::newRow("unar") << "unar";
        QTest::newRow("msgconvert") << "msgconvert";
    }
    void engineSetupTriesEveryConfinedEngineInTheSandbox()
    {
        QFETCH(QString, toolID);
        const std::optional<QString> real = ConversionEngine::resolvedToolPath(toolID, {});
        if (!real)
            QSKIP("the engine is not installed");
        const auto statusOf = [&](const QString &executable) {
            ToolPaths paths;
            for (const EngineTool &tool : EngineTool::definitions())
                paths.insert(tool.id, m_root.filePath(QStringLiteral("missing")));
            paths.insert(toolID, executable);
            for (const ToolStatus &status : ConversionEngine::checkTools(paths))
                if (status.id() == toolID)
                    return status;
            return ToolStatus{};
        };
        const ToolStatus honest = statusOf(*real);
        QCOMPARE(honest.resolvedPath, real);
        QVERIFY2(!honest.problem, qPrintable(honest.problem.value_or(QString())));

        const auto writeScript = [](const QString &path, const QByteArray &text) {
            writeFile(path, text);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        const QDir folder(QDir(m_home).filePath(QStringLiteral("engines/search-path-") + toolID));
        QVERIFY(folder.mkpath(QStringLiteral("libexec")));
        const QString program = QStringLiteral("real-") + toolID;
        writeScript(folder.filePath(QStringLiteral("libexec/") + program),
                    QStringLiteral("#!/bin/sh\nexec %1 \"$@\"\n").arg(quoted(*real)).toUtf8());
        const QString wrapper = folder.filePath(toolID);
        writeScript(wrapper, QStringLiteral("#!/bin/sh\nPATH=\"$(dirname \"$0\")/libexec:$PATH\"\nexec %1 \"$@\"\n")
                                 .arg(program)
                                 .toUtf8());
        const ToolStatus wrapped = statusOf(wrapper);
        QCOMPARE(wrapped.resolvedPath, std::optional(wrapper));
        QVERIFY(wrapped.problem);
        QVERIFY2(wrapped.problem->contains(QLatin1String("sandbox")) && wrapped.problem->contains(program),
                 qPrintable(*wrapped.problem));
    }

    // A wrapper in a folder of the home folder that starts the real pandoc,
    // and a copy of ffmpeg there, still convert.
    void enginesInHomeStillConvert()
    {
        const QString wrapper = QDir(m_home).filePath(QStringLiteral("bin/pandoc"));
        writeFile(wrapper, "#!/bin/sh\nexec pandoc \"$@\"\n");
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString input = QDir(m_documents).filePath(QStringLiteral("honest.md"));
        writeFile(input, "# Honest heading\n\nA paragraph.\n");
        const QString output = QDir(m_documents).filePath(QStringLiteral("honest.html"));
        auto recorder = std::make_shared<StepRecorder>();
        runPandoc("md", "html", input, output, recordingContext(recorder, {{QStringLiteral("pandoc"), wrapper}}));
        QVERIFY(readFile(output).contains("Honest heading"));

        const QString ffmpeg = QDir(m_home).filePath(QStringLiteral("apps/ffmpeg"));
        QDir().mkpath(QFileInfo(ffmpeg).absolutePath());
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), ffmpeg));
        const QString wav = QDir(m_documents).filePath(QStringLiteral("tone.wav"));
        writeFile(wav, squareToneWav(44100, 44100));
        const QString flac = QDir(m_documents).filePath(QStringLiteral("tone.flac"));
        runFFmpeg("wav", "flac", wav, flac, recordingContext(recorder, {{QStringLiteral("ffmpeg"), ffmpeg}}));
        QVERIFY(readFile(flac).startsWith("fLaC"));
    }

    // A machine without one of the devices engines open (a small
    // container): the start-up check tries the layout the engines get, and
    // when it finds the sandbox fine, engines run in it.
    void checkAgreesWithTheEnginesWithoutADevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("random") << "/dev/random";
        QTest::newRow("urandom") << "/dev/urandom";
    }
    void checkAgreesWithTheEnginesWithoutADevice()
    {
        QFETCH(QString, device);
        writeFile(m_missingDevice, device.toUtf8());
        const auto restore = qScopeGuard([&] {
            QFile::remove(m_missingDevice);
            BubblewrapCheck::refresh();
        });
        const std::optional<QString> problem = BubblewrapCheck::refresh();
        QCOMPARE(problem, std::nullopt);

        const QString input = QDir(m_documents).filePath(QStringLiteral("device.md"));
        writeFile(input, "# Without the device\n");
        const QString output = QDir(m_documents).filePath(QStringLiteral("device.html"));
        const auto failure = failureOf([&] { runPandoc("md", "html", input, output, StepContext{}); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(readFile(output).contains("Without the device"));
        QFile::remove(output);
        QFile::remove(input);
    }

    // An encoder in the sandbox finds the machine's processors and spreads
    // its work over them, as it does outside.
    void encoderUsesEveryProcessor()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: nothing to spread over");
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY(!ffmpeg.isEmpty());
        QTemporaryDir work(QDir(m_temp).filePath(QStringLiteral("encoder-XXXXXX")));
        const EngineSandbox sandbox(work.path());
        const EngineSandbox::Command command = sandbox.command(
            ffmpeg, {"-hide_banner", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=128x128:duration=0.2", "-c:v",
                     "libx265", "-f", "null", "-"});
        const CommandResult result =
            CommandRunner::run(command.program, command.arguments, std::nullopt, {}, {}, {}, command.environment);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.error.contains(QStringLiteral("Thread pool created using")), qPrintable(result.error));
    }

    // A run that began with the sandbox starts its engine in it even when an
    // engine scan finds bubblewrap broken in the meantime (the run waited in
    // a queue, say): it never goes on unconfined, without the safeguards an
    // unconfined engine gets.
    void runKeepsTheSandboxItBeganWith()
    {
        QTemporaryDir work(QDir(m_temp).filePath(QStringLiteral("kept-XXXXXX")));
        const EngineSandbox sandbox(work.path());
        QVERIFY(sandbox.confines());
        writeFile(m_broken, "");
        const auto restore = qScopeGuard([&] {
            QFile::remove(m_broken);
            BubblewrapCheck::refresh();
        });
        QVERIFY(BubblewrapCheck::refresh().has_value());

        const EngineSandbox::Command command = sandbox.command(QStringLiteral("/bin/sh"), {"-c", "exit 0"});
        QCOMPARE(QFileInfo(command.program).fileName(), QStringLiteral("bwrap"));
        QVERIFY(sandbox.confines());
        QVERIFY(!EngineSandbox(work.path()).confines());
    }

    // Of the machine's system devices an engine sees the processors and
    // their nodes only, not its memory blocks or other hardware.
    void systemDevicesShowProcessorsOnly()
    {
        QTemporaryDir work(QDir(m_temp).filePath(QStringLiteral("devices-XXXXXX")));
        const EngineSandbox sandbox(work.path());
        const EngineSandbox::Command command =
            sandbox.command(QStringLiteral("/bin/sh"), {"-c", "ls /sys/devices/system"});
        const CommandResult result =
            CommandRunner::run(command.program, command.arguments, std::nullopt, {}, {}, {}, command.environment);
        QCOMPARE(result.exitCode, 0);
        QStringList seen = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        seen.removeAll(QStringLiteral("node")); // absent on a machine without NUMA
        QCOMPARE(seen, QStringList{QStringLiteral("cpu")});
    }

    // Every engine that reads a user's file starts in the sandbox, and each
    // start shows it the system, its own work folders and its input (with
    // the document's folder for a document engine), nothing else of the
    // user's. The files convert.
    void everyEngineReadingAFileIsConfined_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("engines"); // the tool ids started, in order
        QTest::addColumn<bool>("document");       // whether the source's folder may be shown
        QTest::addColumn<Runner>("runner");
        QTest::newRow("ImageMagick, png to pcx")
            << "photo.png" << "photo.pcx" << QStringList{"magick"} << false
            << Runner([](auto in, auto out, auto c) { runMagick("png", "pcx", in, out, c); });
        QTest::newRow("msgconvert, msg to eml")
            << "report.msg" << "report.eml" << QStringList{"msgconvert"} << false
            << Runner([](auto in, auto out, auto c) { convertMSGToEML(in, out, c); });
        QTest::newRow("lsar and unar, cbz to pdf")
            << "book.cbz" << "book.pdf" << QStringList{"lsar", "unar"} << false
            << Runner([](auto in, auto out, auto c) { convertComicToPDF(in, out, "unar", c); });
        QTest::newRow("pandoc, md to html")
            << "notes.md" << "notes.html" << QStringList{"pandoc"} << true
            << Runner([](auto in, auto out, auto c) { runPandoc("md", "html", in, out, c); });
        QTest::newRow("FFmpeg, wav to flac")
            << "tone.wav" << "tone.flac" << QStringList{"ffmpeg"} << false
            << Runner([](auto in, auto out, auto c) { runFFmpeg("wav", "flac", in, out, c); });
        QTest::newRow("LibreOffice, txt to pdf")
            << "letter.txt" << "letter.pdf" << QStringList{"soffice"} << true
            << Runner([](auto in, auto out, auto c) { runLibreOffice("txt", "pdf", in, out, c); });
        QTest::newRow("a stand-in, png to jpg")
            << "picture.png" << "picture.jpg" << QStringList{"sips"} << false
            << Runner([](auto in, auto out, auto c) { runSips("jpg", in, out, c); });
    }
    void everyEngineReadingAFileIsConfined()
    {
        QFETCH(QString, source);
        QFETCH(QString, result);
        QFETCH(QStringList, engines);
        QFETCH(bool, document);
        QFETCH(Runner, runner);
        const QDir documents(m_documents);
        const QString input = documents.filePath(source);
        const QString output = documents.filePath(result);
        if (source.endsWith(QLatin1String(".png"))) {
            QImage picture(30, 20, QImage::Format_RGB32);
            picture.fill(QColor(30, 160, 90));
            QVERIFY(picture.save(input));
        } else if (source.endsWith(QLatin1String(".msg"))) {
            QVERIFY(writeOutlookMessage(input));
        } else if (source.endsWith(QLatin1String(".cbz"))) {
            QVERIFY(writeComicBook(input, 3));
        } else if (source.endsWith(QLatin1String(".wav"))) {
            writeFile(input, squareToneWav(8000, 4000));
        } else {
            writeFile(input, "# Greetings\n");
        }
        const auto remove = qScopeGuard([&] {
            QFile::remove(input);
            QFile::remove(output);
        });
        QDir(m_bwrapLog).removeRecursively();

        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runner(input, output, recordingContext(recorder)); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(QFileInfo(output).size() > 0);

        // Which program each start ran, by file name (LibreOffice's starter
        // may be a link), and what of the user's files it was shown.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/Velmora");
        QStringList shownAnyway = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt",
                                         "/etc", "/sys", "/var/cache/fontconfig", m_temp, cache};
        const QString helpers = QFileInfo(AppPaths::helperDirectory()).canonicalFilePath();
        shownAnyway << helpers << QDir::cleanPath(helpers + QStringLiteral("/../../lib/velmora"));
        const QString canonicalInput = QFileInfo(input).canonicalFilePath();
        const QString canonicalOutput = QFileInfo(output).canonicalFilePath();
        QStringList started;
        for (const QStringList &start : bubblewrapStarts()) {
            const qsizetype separator = start.indexOf(QStringLiteral("--"));
            QVERIFY2(separator >= 0 && separator + 1 < start.size(), qPrintable(start.join(' ')));
            started << QFileInfo(start.at(separator + 1)).fileName();
            for (qsizetype i = 0; i + 2 < separator; ++i) {
                if (!QStringList{"--ro-bind", "--bind", "--ro-bind-try", "--bind-try"}.contains(start.at(i)))
                    continue;
                const QString shown = start.at(i + 1);
                i += 2;
                const bool allowed = shown == canonicalInput || shown == canonicalOutput
                    || (document && shown == QFileInfo(canonicalInput).absolutePath())
                    || std::any_of(shownAnyway.cbegin(), shownAnyway.cend(), [&](const QString &folder) {
                           return shown == folder || shown.startsWith(folder + QLatin1Char('/'));
                       });
                QVERIFY2(allowed, qPrintable(started.last() + QStringLiteral(" was shown ") + shown));
            }
        }
        QStringList expected;
        for (const QString &engine : engines) {
            const QString tool = engine == QLatin1String("lsar") ? QStringLiteral("unar") : engine;
            const std::optional<QString> path = resolvedToolPath(tool, {}, {});
            QVERIFY2(path, qPrintable(tool));
            expected << (engine == QLatin1String("lsar") ? QStringLiteral("lsar") : QFileInfo(*path).fileName());
        }
        // LibreOffice starts once, by its own program under whatever name
        // its starter resolves to.
        if (engines == QStringList{"soffice"} && started.size() == 1 && started.first().startsWith(QLatin1String("soffice")))
            started = expected;
        QCOMPARE(started, expected);
    }

    // The engines now started in the sandbox keep the memory bound each
    // has: a probe standing in for each finds the bound in force.
    void newlyConfinedEnginesKeepTheirMemoryBound_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("limit"); // the ulimit option of the bound
        QTest::addColumn<Runner>("runner");
        QTest::newRow("ImageMagick") << "magick" << "bound.png" << "-v"
                                     << Runner([](auto in, auto out, auto c) { runMagick("png", "pcx", in, out, c); });
        QTest::newRow("msgconvert") << "msgconvert" << "bound.msg" << "-d"
                                    << Runner([](auto in, auto out, auto c) { convertMSGToEML(in, out, c); });
        QTest::newRow("unar") << "unar" << "bound.cbz" << "-d"
                              << Runner([](auto in, auto out, auto c) { extractArchive(in, out, "unar", c); });
    }
    void newlyConfinedEnginesKeepTheirMemoryBound()
    {
        QFETCH(QString, tool);
        QFETCH(QString, source);
        QFETCH(QString, limit);
        QFETCH(Runner, runner);
        const QString input = QDir(m_documents).filePath(source);
        if (source.endsWith(QLatin1String(".png")))
            QVERIFY(QImage(QSize(8, 8), QImage::Format_RGB32).save(input));
        else if (source.endsWith(QLatin1String(".msg")))
            QVERIFY(writeOutlookMessage(input));
        else
            QVERIFY(writeComicBook(input, 1));
        const QString probe = m_root.filePath(QStringLiteral("tools/bound-") + tool);
        writeProbe(probe, {QDir(m_home).filePath(QStringLiteral("secret.txt"))}, {},
                   QStringLiteral("[ \"$(ulimit %1)\" = unlimited ] && { echo 'no memory bound' >&2; exit 5; }\nexit 0\n")
                       .arg(limit));
        QTemporaryDir unpacked(QDir(m_temp).filePath(QStringLiteral("unpacked-XXXXXX")));
        const QString output = tool == QLatin1String("unar") ? unpacked.path()
                                                              : QDir(m_documents).filePath(QStringLiteral("bound.out"));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runner(input, output, recordingContext(recorder, {{tool, probe}})); });
        QFile::remove(input);
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
    }

    // ImageMagick in the sandbox still obeys the system's policy beside our
    // own: the system refuses to write PostScript, ours says nothing of it.
    void magickKeepsTheSystemPolicy()
    {
        QFile policy(QStringLiteral("/etc/ImageMagick-6/policy.xml"));
        if (!policy.open(QIODevice::ReadOnly) || !policy.readAll().contains("pattern=\"PS\""))
            QSKIP("The system's ImageMagick policy does not refuse PostScript here");
        const QString input = QDir(m_documents).filePath(QStringLiteral("policy.png"));
        QVERIFY(QImage(QSize(8, 8), QImage::Format_RGB32).save(input));
        const QString output = QDir(m_documents).filePath(QStringLiteral("policy.ps"));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runMagick("png", "ps", input, output, recordingContext(recorder)); });
        QFile::remove(input);
        QVERIFY(failure);
        QVERIFY2(failure->second().contains(QLatin1String("security policy")), qPrintable(failure->second()));
        QVERIFY(!QFile::exists(output));
    }

    // A comic of hundreds of pages unpacks through unar in the sandbox and
    // becomes a PDF of every page.
    void longComicConverts()
    {
        const QString input = QDir(m_documents).filePath(QStringLiteral("long.cbz"));
        QVERIFY(writeComicBook(input, 400));
        const QString output = QDir(m_documents).filePath(QStringLiteral("long.pdf"));
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { convertComicToPDF(input, output, "unar", recordingContext(recorder)); });
        QFile::remove(input);
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY2(programOutput("pdfinfo", {output}).contains(QRegularExpression(QStringLiteral("Pages:\\s+400\\b"))),
                 qPrintable(programOutput("pdfinfo", {output})));
        QFile::remove(output);
    }

    // The real stand-ins convert honest files in the sandbox, an HTML page
    // with the picture beside it among them.
    void standInsStillConvert()
    {
        auto recorder = std::make_shared<StepRecorder>();
        const StepContext context = recordingContext(recorder);
        const QDir documents(m_documents);

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        QVERIFY(picture.save(documents.filePath(QStringLiteral("photo.png"))));
        runSips("jpg", documents.filePath(QStringLiteral("photo.png")), documents.filePath(QStringLiteral("photo.jpg")),
                context);
        const QImage jpeg(documents.filePath(QStringLiteral("photo.jpg")), "JPEG");
        QCOMPARE(jpeg.size(), QSize(40, 30));
        QVERIFY(qAbs(qRed(jpeg.pixel(20, 15)) - 200) < 16);

        writeFile(documents.filePath(QStringLiteral("letter.rtf")), "{\\rtf1\\ansi Honest letter text\\par}");
        runTextutil("rtf", "docx", documents.filePath(QStringLiteral("letter.rtf")),
                    documents.filePath(QStringLiteral("letter.docx")), context);
        QVERIFY(programOutput("unzip", {"-p", documents.filePath(QStringLiteral("letter.docx")), "word/document.xml"})
                    .contains(QStringLiteral("Honest letter text")));

        writeFile(documents.filePath(QStringLiteral("page.html")), "<p>Page text</p><img src=\"photo.png\">");
        runTextutil("html", "docx", documents.filePath(QStringLiteral("page.html")),
                    documents.filePath(QStringLiteral("page.docx")), context);
        QVERIFY(programOutput("unzip", {"-l", documents.filePath(QStringLiteral("page.docx"))})
                    .contains(QStringLiteral("word/media/")));

        convertToICNS(documents.filePath(QStringLiteral("photo.png")), documents.filePath(QStringLiteral("photo.icns")),
                      std::nullopt, context);
        QVERIFY(readFile(documents.filePath(QStringLiteral("photo.icns"))).startsWith("icns"));

        writeFile(documents.filePath(QStringLiteral("tone.wav")), squareToneWav(44100, 44100));
        runAfconvert("m4a", documents.filePath(QStringLiteral("tone.wav")), documents.filePath(QStringLiteral("tone.m4a")),
                     context);
        QVERIFY(programOutput("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                          documents.filePath(QStringLiteral("tone.m4a"))})
                    .contains(QStringLiteral("aac")));
    }
};

QTEST_GUILESS_MAIN(TestToolConfinement)
#include "tst_toolconfinement.moc"
