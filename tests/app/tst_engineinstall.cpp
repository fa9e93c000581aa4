// Engine installation: background Homebrew commands and the Terminal
// installer, run for real with a stand-in `brew`.
#include "AppTestSupport.h"
#include "app/EngineInstall.h"
#include "app/TerminalInstallProgress.h"
#include "app/TerminalInstallerScript.h"
#include "core/Errors.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>

namespace {

// Installs by leaving a marker; "fail-<name>" makes it exit 3, "noop-<name>"
// makes it succeed without installing anything, "daemon-<name>" leaves a
// process running in the background with the output still open, and
// "hold-<name>" keeps it installing until that marker is removed.
const char kStubBrew[] = R"(#!/bin/sh
state="$HOME/state"
if [ "$1" = "install" ] || [ "$1" = "reinstall" ]; then
    shift
    for name in "$@"; do
        case "$name" in -*) continue ;; esac
        echo "==> Installing $name"
        if [ -f "$state/fail-$name" ]; then
            echo "Error: $name could not be installed" >&2
            exit 3
        fi
        [ -f "$state/noop-$name" ] || touch "$state/installed-$name"
        while [ -f "$state/hold-$name" ]; do sleep 0.05; done
        if [ -f "$state/daemon-$name" ]; then
            sleep 600 &
            echo $! > "$state/daemon.pid"
        fi
        echo "Installed $name"
    done
fi
exit 0
)";

// Runs the terminal's command here, without a window.
const char kHeadlessTerminal[] = "#!/bin/sh\nexec \"$@\"\n";

// Only these ids are judged by marker files in dependencies(). Each one is reported missing until
// the brew script has touched installed-<id>. Since init() empties the state folder, every test
// starts with all three missing.
const QStringList kTracked = {"ffmpeg", "pandoc", "unar"};

// Each of the two conversions is tied by the table in dependencies() to one tool: mp4-to-gif needs
// ffmpeg and md-to-html needs pandoc. A test can therefore select a conversion and expect exactly
// one missing engine.
ConversionCatalog fixtureCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {makeConversion("mp4-to-gif", {"mp4", "gif"}, "video"),
                           makeConversion("md-to-html", {"md", "html"}, "document")};
    return catalog;
}

// The owner-only execute bit is what lets the scripts placed in bin, or named by VELMORA_TERMINAL,
// be run at all.
void writeExecutable(const QString &path, const QByteArray &text)
{
    writeFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Every slot shares one temporary HOME, prepared once in initTestCase. The brew script reads its
// fail, noop, daemon and hold markers from the state folder inside it and writes installed markers
// there. Tests steer installs only by creating and removing files in that folder.
class TestEngineInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // The brew script resolves the same folder as $HOME/state, because initTestCase points HOME at
    // m_home.
    QString state() const { return m_home.filePath("state"); }
    // An empty file is enough, since the shell scripts only test whether a marker exists.
    void mark(const QString &name) { writeFile(state() + "/" + name, ""); }

    // ffmpeg, pandoc and unar are installed once the stand-in brew left
    // their marker; everything else works.
    ModelDependencies dependencies(const QString &folder, FakeDesktop &desktop, bool homebrew = true)
    {
        // Starts from the shared test dependencies and overrides only what install tests need:
        // catalog, support table, tool scan, package manager detection and poll timing.
        ModelDependencies deps = testDependencies(folder, desktop);
        deps.loadCatalog = [] { return fixtureCatalog(); };
        deps.supportAssessment = tableAssessment({{"mp4-to-gif", {"ffmpeg"}}, {"md-to-html", {"pandoc"}}});
        deps.settingsStore.setWelcomeShown(true);
        const QString markers = state();
        // The path is captured by value and the markers are checked afresh on every scan. That is
        // how the rescan after an install sees the installed-<id> files the brew script just
        // wrote.
        deps.checkTools = [markers](const ToolPaths &, std::stop_token) {
            QSet<QString> missing;
            for (const QString &id : kTracked)
                if (!QFile::exists(markers + "/installed-" + id))
                    missing.insert(id);
            return toolStatuses(missing);
        };
        // Any path makes the model treat Homebrew as present and install in the background.
        // Returning nullopt pushes it to the Terminal installer, which terminalInstall confirms by
        // expecting homebrewPath() to be nullopt.
        deps.detectPackageManager = [homebrew](std::stop_token) {
            return homebrew ? std::optional<QString>("/home/linuxbrew/.linuxbrew/bin/brew") : std::nullopt;
        };
        // The short interval makes the Terminal progress files get read every 20 ms, so polling
        // tests end quickly.
        deps.timing.installerPollInterval = std::chrono::milliseconds(20);
        return deps;
    }
    std::unique_ptr<ConverterViewModel> makeModel(ModelDependencies deps)
    {
        auto model = std::make_unique<ConverterViewModel>(std::move(deps));
        // A null result means the first scan never completed, so callers QVERIFY the pointer
        // before using it.
        return waitForFirstScan(*model) ? std::move(model) : nullptr;
    }
    QList<ToolStatus> statusesOf(const ConverterViewModel &model, const QStringList &ids)
    {
        QList<ToolStatus> list;
        // Dereferences without a check, so callers pass only ids the model has a status for.
        for (const QString &id : ids)
            list << *model.status(id);
        return list;
    }

private slots:
    void initTestCase()
    {
        // In Qt's test mode the standard locations point at test folders, so nothing touches the
        // user's real settings.
        QStandardPaths::setTestModeEnabled(true);
        // brew is found on PATH, also by a login shell through the profile.
        qputenv("HOME", m_home.path().toLocal8Bit());
        // Putting bin first makes the brew script shadow any brew already installed on the
        // machine.
        qputenv("PATH", (m_home.filePath("bin") + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
        writeExecutable(m_home.filePath("bin/brew"), kStubBrew);
        writeExecutable(m_home.filePath("bin/headless-terminal"), kHeadlessTerminal);
        // A login shell may rebuild PATH from these profiles, so they prepend bin again.
        for (const char *name : {".bash_profile", ".zprofile"})
            writeFile(m_home.filePath(name), "export PATH=\"$HOME/bin:$PATH\"\n");
    }
    void init()
    {
        // Removing and recreating the folder gives every test function and data row a clean set of
        // markers.
        QDir(state()).removeRecursively();
        QDir().mkpath(state());
        // Reset on every run because terminalInstall and the terminalProblems and
        // lateTerminalWindow rows point this variable at other scripts.
        qputenv("VELMORA_TERMINAL", m_home.filePath("bin/headless-terminal").toLocal8Bit());
    }

    // Each row gives a marker file, whether the install succeeds, the final status message, and
    // lines that must appear back to back in the activity log.
    void backgroundInstall_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("logTail");
        QTest::newRow("success") << "" << true << "Engines installed."
                                 << QStringList{"$ brew install pandoc", "==> Installing pandoc", "Installed pandoc",
                                                "Install command finished."};
        // With fail-ffmpeg, brew exits 3 on the first command, so the pandoc command is never run.
        QTest::newRow("first command exits 3")
            << "fail-ffmpeg" << false << "FFmpeg failed."
            << QStringList{"Install command failed with exit code 3."};
        // With noop-pandoc, brew exits 0 but writes no installed marker. The rescan therefore
        // still finds pandoc missing, and the install is judged failed despite a clean exit.
        QTest::newRow("tool still missing after the rescan")
            << "noop-pandoc" << false << "Still not working after the install: Pandoc."
            << QStringList{"Install command finished.", "Still not working after the install: Pandoc."};
    }
    void backgroundInstall()
    {
        QFETCH(QString, marker);
        QFETCH(bool, succeeded);
        QFETCH(QString, status);
        QFETCH(QStringList, logTail);
        if (!marker.isEmpty())
            mark(marker);
        QTemporaryDir dir;
        FakeDesktop desktop;
        // Kept atomic because convert receives a stop_token and may be called off the test thread.
        std::atomic<int> conversions = 0;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        deps.convert = [&conversions](const ConversionRequest &request, LogCallback, ProgressCallback,
                                      std::stop_token) {
            ++conversions;
            // Reports an output path without writing anything; only the number of calls matters
            // here.
            return request.input + ".gif";
        };
        auto model = makeModel(deps);
        QVERIFY(model);

        // From the engine prompt: install, then convert.
        writeFile(dir.filePath("clip.mp4"), "x");
        writeFile(dir.filePath("notes.md"), "x");
        // Two files, but only the mp4 fits mp4-to-gif. A completed run therefore reports "1
        // converted, 1 skipped".
        model->addFiles({QUrl::fromLocalFile(dir.filePath("clip.mp4")), QUrl::fromLocalFile(dir.filePath("notes.md"))});
        model->setSelectedConversionID("mp4-to-gif");
        // With ffmpeg missing, this opens the engine prompt instead of converting.
        model->convert(false);
        QVERIFY(model->activeSheet() && model->activeSheet()->kind() == ActiveSheet::Kind::enginePrompt);
        QCOMPARE(model->activeSheet()->prompt().toolIDs, QStringList{"ffmpeg"});
        EnginePrompt prompt = model->activeSheet()->prompt();
        // Adding pandoc makes two brew commands. ffmpeg stays first, so the fail-ffmpeg row stops
        // before pandoc is tried.
        prompt.toolIDs << "pandoc";

        QStringList installLogAtFinish;
        QStringList logAtFinish;
        // The log is captured inside the slot, as it was when installFinished fired. A resumed
        // conversion may clear the activity log right afterwards.
        connect(model.get(), &ConverterViewModel::installFinished, this, [&] {
            installLogAtFinish = model->installLog();
            logAtFinish = model->logLines();
        });
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installAndConvert(prompt);
        QVERIFY(desktop.alerts.isEmpty());  // background: no Terminal question
        // With Homebrew present there is no alert, and the state right after the call shows two
        // tools and a zero fraction. The detail lists display names, not ids.
        QCOMPARE(model->activeSheet(), std::optional(ActiveSheet::installing()));
        QVERIFY(model->isInstallingEngines());
        QCOMPARE(model->installingToolIDs(), (QSet<QString>{"ffmpeg", "pandoc"}));
        QCOMPARE(model->installProgressTotal(), 2);
        QCOMPARE(model->installStatusMessage(), std::optional<QString>("Preparing"));
        QCOMPARE(model->installDetailMessage(), std::optional<QString>("FFmpeg, Pandoc"));
        QCOMPARE(model->installProgressFraction(), std::optional<double>(0.0));
        // Refused while one runs, without cancelling the conversion that follows it.
        model->installEngines(model->actionableToolStatuses());
        model->installAndConvert(prompt);

        // The 60-second limit only guards against a hang; the brew script itself runs in well
        // under a second.
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), succeeded);
        QCOMPARE(model->installSucceeded(), std::optional<bool>(succeeded));
        QCOMPARE(model->installStatusMessage(), std::optional<QString>(status));
        QCOMPARE(model->installDetailMessage(),
                 std::optional<QString>(succeeded ? "Engine list is up to date."
                                                  : "The log below shows the last command output."));
        QVERIFY(!model->isInstallingEngines());
        QVERIFY(!model->installUsesTerminal());
        QVERIFY(model->showsInstallProgress());
        // (A resumed conversion empties the activity log when it starts.)
        const QStringList log = logAtFinish;
        // Finds the last occurrence of the first expected line and compares the logTail.size()
        // lines from there. For success, "Install command finished." follows both commands, and
        // anchoring on the pandoc command line selects the later pair.
        QVERIFY2(log.mid(log.lastIndexOf(logTail.first())).mid(0, logTail.size()) == logTail,
                 qPrintable(log.join('\n')));
        // Every output line is in before the end is announced.
        QCOMPARE(installLogAtFinish, model->installLog());
        // Retried because the installing ids may clear only after the signal has been handled.
        QTRY_VERIFY(model->installingToolIDs().isEmpty());
        if (marker == "fail-ffmpeg") {
            // Standard output and error interleave as they come, both before the verdict.
            const qsizetype verdict = log.indexOf("Install command failed with exit code 3.");
            QVERIFY(log.indexOf("==> Installing ffmpeg") < verdict);
            QVERIFY(log.indexOf("Error: ffmpeg could not be installed") < verdict);
            QVERIFY(log.indexOf("$ brew install ffmpeg") < verdict);
            QVERIFY(!log.contains("$ brew install pandoc"));
        }
        if (succeeded) {
            // Both commands counted as completed steps.
            QCOMPARE(model->installProgressCompleted(), 2);
            QVERIFY2(log.contains("Engines ready; converting."), qPrintable(log.join("\n")));
            QCOMPARE(model->activeSheet(), std::nullopt);
            // The conversion resumes asynchronously after the install. The clip is converted and
            // the notes file is skipped, giving exactly one convert call.
            QTRY_COMPARE(model->resultMessage(), std::optional<QString>("1 converted, 1 skipped"));
            QCOMPARE(conversions.load(), 1);
        } else {
            // A failed install keeps the Installing sheet. The short wait gives any wrongly
            // resumed conversion time to show up in the counter.
            QCOMPARE(model->activeSheet(), std::optional(ActiveSheet::installing()));
            QVERIFY(!log.contains("Engines ready; converting."));
            QTest::qWait(50);
            QCOMPARE(conversions.load(), 0);
            QVERIFY(!model->isConverting());
        }
    }

    // Quitting would end a background install half done: the user is asked.
    // An install in a terminal window, or none, lets Velmora quit at once.
    void quittingDuringABackgroundInstall()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        auto model = makeModel(dependencies(dir.path(), desktop));
        QVERIFY(model);
        // With no install running, mayQuit answers at once without any alert.
        QVERIFY(model->mayQuit());
        QVERIFY(desktop.alerts.isEmpty());

        // The hold marker keeps brew looping, so the install stays running while quitting is
        // tried.
        mark("hold-ffmpeg");
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installEngines(statusesOf(*model, {"ffmpeg"}));
        QVERIFY(model->isInstallingEngines());
        QVERIFY(!model->installUsesTerminal());
        // Answers are consumed in order: button 0 for the first alert, button 1 for the second.
        desktop.alertAnswers << 0 << 1;
        QVERIFY(!model->mayQuit());  // "Keep Velmora Open"
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].message, QString("An engine install is still running"));
        QCOMPARE(desktop.alerts[0].buttons, (QStringList{"Keep Velmora Open", "Quit Anyway"}));
        // Agreeing to quit returns true, yet the install keeps running; mayQuit does not stop it.
        QVERIFY(model->mayQuit());  // "Quit Anyway"
        QVERIFY(model->isInstallingEngines());

        // Deleting the hold marker ends the brew script's wait loop, and the install completes.
        QVERIFY(QFile::remove(state() + "/hold-ffmpeg"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(model->installSucceeded(), std::optional<bool>(true));
        // The alert count stays at 2, proving no question is asked once the install has ended.
        QVERIFY(model->mayQuit());
        QCOMPARE(desktop.alerts.size(), 2);
    }

    // exitCode is a string because it is compared with the trimmed text of exit-code.txt.
    void terminalInstall_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("exitCode");
        QTest::newRow("finished") << "" << true << "Installer finished." << "0";
        QTest::newRow("failed") << "fail-unar" << false << "Installer failed in Terminal." << "3";
        // daemon-unar starts a background sleep that inherits the script's output. The install
        // must still reach its end and report success.
        QTest::newRow("a step leaves a process running") << "daemon-unar" << true << "Installer finished." << "0";
        // The terminal program ends at once with status 0 and its server
        // runs the script a moment later, as gnome-terminal does.
        QTest::newRow("terminal server") << "" << true << "Installer finished." << "0";
    }
    void terminalInstall()
    {
        QFETCH(QString, marker);
        QFETCH(bool, succeeded);
        QFETCH(QString, status);
        QFETCH(QString, exitCode);
        if (!marker.isEmpty())
            mark(marker);
        // This terminal runs the command detached, with all three standard streams redirected to
        // /dev/null, and exits 0 immediately. The model must keep following the status files after
        // the launcher has gone.
        if (QTest::currentDataTag() == QLatin1String("terminal server")) {
            const QString server = m_home.filePath("bin/server-terminal");
            writeExecutable(server, "#!/bin/sh\n\"$@\" </dev/null >/dev/null 2>&1 &\nexit 0\n");
            qputenv("VELMORA_TERMINAL", server.toLocal8Bit());
        }
        QTemporaryDir dir;
        FakeDesktop desktop;
        // Button 0 answers the "will use Terminal" alert.
        desktop.alertAnswers << 0;  // Continue
        // No package manager, so the install must go through the Terminal installer.
        ModelDependencies deps = dependencies(dir.path(), desktop, false);
        // A temporary folder whose path needs quoting.
        deps.temporaryDirectory = dir.filePath("it's \"tmp\" $HOME");
        auto model = makeModel(deps);
        QVERIFY(model);
        QCOMPARE(model->homebrewPath(), std::nullopt);

        QStringList statuses;
        QList<std::pair<int, int>> counters;
        // Every change is recorded, so short-lived messages such as "Homebrew missing" can be
        // checked after the fact.
        connect(model.get(), &ConverterViewModel::installStatusMessageChanged, this,
                [&] { statuses << model->installStatusMessage().value_or("-"); });
        connect(model.get(), &ConverterViewModel::installProgressTotalChanged, this,
                [&] { counters << std::pair(model->installProgressCompleted(), model->installProgressTotal()); });
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installEngines(statusesOf(*model, {"unar"}));
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].message, QString("Velmora will use Terminal"));
        // The informative text opens with terminalReason(true, {}) and continues after a blank
        // line.
        QVERIFY(desktop.alerts[0].informativeText.startsWith(EngineInstall::terminalReason(true, {}) + "\n\nIf macOS"));
        QCOMPARE(desktop.alerts[0].buttons, (QStringList{"Continue", "Cancel"}));
        QVERIFY(model->installUsesTerminal());
        // Two steps: the Homebrew step and then unar.
        QCOMPARE(model->installProgressTotal(), 2);  // Homebrew, then unar
        QCOMPARE(model->installProgressCompleted(), 0);

        QVERIFY(finished.wait(60000));
        QCOMPARE(model->installSucceeded(), std::optional<bool>(succeeded));
        QCOMPARE(model->installStatusMessage(), std::optional<QString>(status));
        QVERIFY(statuses.contains("Homebrew missing"));
        QVERIFY(statuses.contains(succeeded ? "Finished" : "Failed"));
        if (succeeded) {
            QCOMPARE(model->installProgressCompleted(), 2);
            QCOMPARE(model->installProgressTotal(), 2);
            QVERIFY(model->isToolInstalled("unar"));
        }
        QVERIFY(model->logLines().contains("Installer opened in Terminal. Velmora is following its progress."));
        QVERIFY(model->installLog().contains("Velmora installer"));
        QVERIFY(model->installLog().contains("Homebrew already installed"));
        QVERIFY(model->installLog().contains("==> Installing unar"));
        // The last install-log line is the script's own verdict, read from install.log.
        QCOMPARE(model->installLog().last(), QString(succeeded ? "Finished" : "Failed"));
        QTRY_VERIFY(model->installingToolIDs().isEmpty());

        // The folder: new, private, with the script and every status file; the
        // log is complete once "done" exists.
        const QStringList folders =
            QDir(deps.temporaryDirectory).entryList({"Velmora-Install-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        // After the 16-character prefix, the folder name must be an uppercase UUID, so each
        // install gets a new folder.
        QVERIFY(folders[0].mid(16).contains(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")));
        const QString folder = QDir(deps.temporaryDirectory).filePath(folders[0]);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Only the permission bits are compared: the folder must be 0700.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        for (const char *name : {"install.sh", "install.log", "status.txt", "progress.txt", "done", "exit-code.txt"})
            QVERIFY2(QFile::exists(folder + "/" + name), name);
        QCOMPARE(readFile(folder + "/exit-code.txt").trimmed(), exitCode.toUtf8());
        // Homebrew was there already: unar was step 1 of 2.
        QCOMPARE(readFile(folder + "/progress.txt").trimmed(), QByteArray(succeeded ? "2/2" : "1/2"));
        const QList<QByteArray> logLines = readFile(folder + "/install.log").trimmed().split('\n');
        QCOMPARE(logLines.last(), QByteArray(succeeded ? "Finished" : "Failed"));
        if (succeeded)
            QVERIFY(logLines.contains("Velmora installer finished."));
        // The install log names the terminal that ran the script.
        QVERIFY(model->installLog().contains("Started the terminal " + qEnvironmentVariable("VELMORA_TERMINAL") + "."));
        // Only the daemon row writes daemon.pid. kill with signal 0 checks that the process still
        // exists; SIGTERM then removes it so it does not outlive the test.
        if (QFile::exists(state() + "/daemon.pid")) {
            // The script ended while its background process still runs.
            const pid_t daemon = readFile(state() + "/daemon.pid").trimmed().toInt();
            QCOMPARE(::kill(daemon, 0), 0);
            ::kill(daemon, SIGTERM);
        }
    }

    void homebrewInstallThroughTerminal()
    {
        QTemporaryDir dir;
        FakeDesktop desktop;
        desktop.alertAnswers << 0;
        ModelDependencies deps = dependencies(dir.path(), desktop, false);
        auto model = makeModel(deps);
        QVERIFY(model);
        // Set beforehand, so the check after the install shows the Homebrew-only install leaves
        // this sheet unchanged.
        model->setActiveSheet(ActiveSheet::engineSetup());
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installHomebrew();
        // Only the text before the first blank line is compared with homebrewTerminalReason().
        QCOMPARE(desktop.alerts[0].informativeText.section("\n\n", 0, 0), EngineInstall::homebrewTerminalReason());
        QCOMPARE(model->installStatusMessage(), std::optional<QString>("Opening Homebrew installer"));
        QCOMPARE(model->installSucceeded(), std::nullopt);
        QVERIFY(finished.wait(60000));
        QCOMPARE(model->installStatusMessage(), std::optional<QString>("Installer finished."));
        QCOMPARE(model->activeSheet(), std::optional(ActiveSheet::engineSetup()));
        QVERIFY(model->logLines().contains("Homebrew installer opened in Terminal."));
        // A Homebrew-only script leaves out the engine-install stage.
        QVERIFY(!model->installLog().contains("Installing Velmora engines..."));
    }

    // scans counts the tool scans the soffice attempt causes, plus one. Only the timeout row leads
    // to a rescan; every other problem ends without one.
    void terminalProblems_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("scans");
        QTest::newRow("declined") << "declined" << "Engine install cancelled." << "" << 1;
        QTest::newRow("no terminal") << "no terminal" << "Installer error: No terminal here." << "Installer failed to open."
                                     << 1;
        QTest::newRow("never finishes") << "silent" << "Installer timed out after 45 minutes without completing."
                                        << "Installer timed out." << 2;
        // Real terminal launches: one that cannot be executed at all, one
        // that gives up at once as a terminal without a display does.
        QTest::newRow("terminal cannot run") << "cannot run" << "Installer error: No terminal could be started."
                                             << "Installer failed to open." << 1;
        QTest::newRow("terminal ends at once")
            << "ends at once"
            << "Installer error: The terminal %T ended with exit code 1 before the installer started: "
               "cannot open display."
            << "Installer failed to open." << 1;
        QTest::newRow("terminal missing") << "missing"
                                          << "Installer error: The terminal %T (VELMORA_TERMINAL) could not be found."
                                          << "Installer failed to open." << 1;
        // Status 0 at once, and the script never shows up.
        QTest::newRow("terminal ends at once with status 0")
            << "ends at once with 0"
            << "Installer error: The terminal %T ended without starting the installer: no window." << "Installer failed to open."
            << 1;
    }
    void terminalProblems()
    {
        QFETCH(QString, problem);
        QFETCH(QString, logLine);
        QFETCH(QString, status);
        QFETCH(int, scans);
        QTemporaryDir dir;
        FakeDesktop desktop;
        // Button 1 declines the Terminal alert for the declined row; every other row continues.
        desktop.alertAnswers << (problem == "declined" ? 1 : 0);
        ModelDependencies deps = dependencies(dir.path(), desktop);
        std::atomic<int> scanCount = 0;
        auto check = deps.checkTools;
        // Wraps the original scan to count calls while still returning its result.
        deps.checkTools = [&scanCount, check](const ToolPaths &paths, std::stop_token stop) {
            ++scanCount;
            return check(paths, stop);
        };
        if (problem == "no terminal")
            deps.launchTerminal = [](const QStringList &, const QString &) -> TerminalLaunch {
                // A throwing launcher must end as "Installer failed to open" with the message in
                // the log.
                throw PlatformError("No terminal here.");
            };
        if (problem == "silent") {
            // This launch returns normally, but nothing ever writes the status files. The install
            // can end only through installerDeadline, shortened to 100 ms.
            deps.launchTerminal = [](const QStringList &, const QString &) { return TerminalLaunch{"t", {}, {}}; };
            deps.timing.installerDeadline = std::chrono::milliseconds(100);
        }
        const QString terminal = m_home.filePath("bin/broken-terminal");
        if (problem == "cannot run")
            writeExecutable(terminal, "#!/nonexistent/interpreter\n");
        if (problem == "ends at once")
            writeExecutable(terminal, "#!/bin/sh\necho 'cannot open display' >&2\nexit 1\n");
        if (problem == "ends at once with 0") {
            writeExecutable(terminal, "#!/bin/sh\necho 'no window'\nexit 0\n");
            // The wait for the script, cut short; the install is otherwise
            // followed for 45 minutes.
            deps.timing.installerStartGrace = std::chrono::milliseconds(200);
        }
        if (problem == "missing")
            QFile::remove(terminal);
        if (problem == "cannot run" || problem.startsWith("ends at once") || problem == "missing")
            qputenv("VELMORA_TERMINAL", terminal.toLocal8Bit());
        // %T stands for the broken terminal's path, known only here.
        logLine.replace("%T", terminal);
        auto model = makeModel(deps);
        QVERIFY(model);
        // The declined row checks afterwards that this sheet is left in place.
        model->setActiveSheet(ActiveSheet::welcome());
        // soffice installs a cask: Terminal even with Homebrew present.
        ToolStatus soffice = *model->status("soffice");
        // Clearing the resolved path makes soffice count as missing. Its install is a cask step,
        // which goes through Terminal even with Homebrew present.
        soffice.resolvedPath.reset();
        // A background ffmpeg install runs and finishes first, so the Terminal attempt below is a
        // separate install started from an idle model.
        model->installAndConvert(EnginePrompt{QUuid::createUuid(), {"ffmpeg"}, "p", 0, 1});
        QVERIFY(model->isInstallingEngines());  // ffmpeg in the background: let it end first
        QTRY_VERIFY(!model->isInstallingEngines());
        QTRY_VERIFY(model->installingToolIDs().isEmpty());
        QTRY_VERIFY(!model->isConverting());
        model->setActiveSheet(ActiveSheet::welcome());
        // Counting starts here, so only scans caused by the soffice attempt are measured.
        const int scansBefore = scanCount.load();
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installEngines({soffice});
        QVERIFY(desktop.alerts.last().informativeText.startsWith(EngineInstall::terminalReason(false, {{"brew install --cask libreoffice", "LibreOffice"}})));
        if (problem == "declined") {
            QCOMPARE(model->logLines().last(), logLine);
            QCOMPARE(model->activeSheet(), std::optional(ActiveSheet::welcome()));
            QVERIFY(!model->isInstallingEngines());
            // A declined install changes nothing, and the status still comes from the earlier
            // ffmpeg install.
            QCOMPARE(model->installStatusMessage(), std::optional<QString>("Engines installed."));
            return;
        }
        QVERIFY(finished.wait(60000));
        QVERIFY2(model->logLines().contains(logLine), qPrintable(model->logLines().join('\n')));
        QCOMPARE(model->installStatusMessage(), std::optional<QString>(status));
        QCOMPARE(model->installSucceeded(), std::optional<bool>(false));
        // Retried because a rescan may still be under way after installFinished.
        QTRY_COMPARE(scanCount.load() - scansBefore, scans - 1);
        // Why the installer did not open ends the install log, which the
        // Installing sheet shows.
        if (status == "Installer failed to open.") {
            QVERIFY(!model->installLog().isEmpty());
            QCOMPARE(model->installLog().last(), logLine);
        }
        // The install log says which terminal was tried and why it failed.
        if (problem == "cannot run")
            QVERIFY(model->installLog().first().startsWith("The terminal " + terminal + " could not start: "));
        if (problem == "ends at once")
            QCOMPARE(model->installLog().first(), "Started the terminal " + terminal + ".");
    }

    // A terminal that ends at once with status 0 and opens its window later,
    // as one whose server starts slowly does. While it is waited for the
    // sheet says so, and a window that opens then is followed to the end;
    // once Velmora has given up, or quit while waiting, a window that opens
    // installs nothing and says so.
    void lateTerminalWindow_data()
    {
        // wait lets the window open during the grace period. give up lets the grace period expire
        // first. quit shuts the model down while it waits.
        QTest::addColumn<QString>("before");  // what the model does before the window opens
        QTest::newRow("opens while waited for") << "wait";
        QTest::newRow("opens after giving up") << "give up";
        QTest::newRow("opens after quitting") << "quit";
    }
    void lateTerminalWindow()
    {
        QFETCH(QString, before);
        const bool gaveUp = before == "give up";
        QTemporaryDir dir;
        FakeDesktop desktop;
        desktop.alertAnswers << 0;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // Only a failing row waits out a long wait.
        deps.timing.installerStartGrace = gaveUp ? std::chrono::milliseconds(200) : std::chrono::minutes(10);
        // The window opens once the test says so.
        const QString terminal = m_home.filePath("bin/late-terminal");
        // The launcher exits 0 at once. A background subshell waits for the open-window marker,
        // runs the command with output in window.txt, then touches window-closed so the test knows
        // the window has ended.
        writeExecutable(terminal, "#!/bin/sh\n"
                                  "(while [ ! -e \"$HOME/state/open-window\" ]; do sleep 0.05; done\n"
                                  " \"$@\" > \"$HOME/state/window.txt\" 2>&1 < /dev/null\n"
                                  " touch \"$HOME/state/window-closed\") > /dev/null 2>&1 &\n"
                                  "exit 0\n");
        qputenv("VELMORA_TERMINAL", terminal.toLocal8Bit());
        auto model = makeModel(deps);
        QVERIFY(model);
        ToolStatus soffice = *model->status("soffice");
        soffice.resolvedPath.reset();
        QSignalSpy finished(model.get(), &ConverterViewModel::installFinished);
        model->installEngines({soffice});
        QVERIFY(model->installUsesTerminal());
        if (gaveUp) {
            // The give-up row ends on its own once the 200 ms grace period runs out.
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
            QCOMPARE(model->installStatusMessage(), std::optional<QString>("Installer failed to open."));
        } else {
            // The other rows must show the waiting message before the window is allowed to open.
            QTRY_COMPARE_WITH_TIMEOUT(model->installStatusMessage(),
                                      std::optional<QString>("Waiting for the terminal…"), 30000);
        }
        if (before == "quit")
            model->shutdown();
        // Only now does the late terminal run the installer command.
        mark("open-window");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(state() + "/window-closed"), 60000);
        const QString window = QString::fromUtf8(readFile(state() + "/window.txt"));
        if (before == "wait") {
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
            QVERIFY(QFile::exists(state() + "/installed-libreoffice"));
            QCOMPARE(model->installStatusMessage(), std::optional<QString>("Installer finished."));
            QCOMPARE(model->installSucceeded(), std::optional<bool>(true));
        } else {
            // After giving up or shutting down, the script run by the late window prints this
            // refusal and installs nothing.
            QVERIFY2(window.startsWith("Velmora stopped waiting for this window, so nothing was installed.\n"),
                     qPrintable(window));
            QVERIFY(!QFile::exists(state() + "/installed-libreoffice"));
        }
        // The window opening later must not emit a second installFinished or turn the result into
        // success.
        if (gaveUp) {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(model->installSucceeded(), std::optional<bool>(false));
        }
    }

    void scriptText()
    {
        // The apostrophe in the folder path exercises single-quote escaping. In a single-quoted
        // shell string, ' is written as '\''.
        const TerminalInstallTracker tracker = TerminalInstallTracker::inFolder("/tmp/it's/Velmora-Install-X");
        TerminalInstallerScript script;
        script.steps = {{"brew install --cask 'libre office'", "Libre'Office"}, {"brew install ffmpeg", "FFmpeg"},
                        {"a", "b"}, {"c", "d"}, {"e", "f"}};
        script.includeHomebrewStep = true;
        script.homebrewInstallScriptURL = "https://brew.example/install.sh";
        const QStringList lines = script.text(tracker).split('\n');
        QVERIFY(lines.contains("LOG_FILE='/tmp/it'\\''s/Velmora-Install-X/install.log'"));
        // Five steps plus the Homebrew step make 6.
        QVERIFY(lines.contains("TOTAL_STEPS=6"));
        QVERIFY(lines.contains("run_step 'Installing Libre'\\''Office' 'brew install --cask '\\''libre office'\\'''"));
        // The indentation shows the Homebrew step sits inside a conditional block that ends at a
        // fi.
        QVERIFY(lines.contains("    run_step 'Installing Homebrew' '/bin/bash -c \"$(curl -fsSL https://brew.example/install.sh)\"'"));
        QVERIFY(lines.contains("echo \"-----------------\""));
        QCOMPARE(lines.last(), QString("echo \"Return to Velmora; it rescans its engines by itself.\""));
        // The script text carries no trailing newline.
        QVERIFY(!script.text(tracker).endsWith('\n'));
        // "done" only after tee has written the last lines.
        const qsizetype wait = lines.indexOf("        while kill -0 \"$TEE_PID\" 2>/dev/null \\");
        // The loop waiting on the tee process comes before done is touched, so the log file is
        // complete once done exists.
        QVERIFY(wait > 0 && wait < lines.indexOf("    touch \"$DONE_FILE\""));

        TerminalInstallerScript homebrewOnly;
        homebrewOnly.installHomebrewOnly = true;
        homebrewOnly.includeHomebrewStep = true;
        const QStringList only = homebrewOnly.text(tracker).split('\n');
        QVERIFY(!only.contains("echo \"Installing Velmora engines...\""));
        const qsizetype fi = only.lastIndexOf("fi");
        // After the last fi, a Homebrew-only script ends with two empty lines and echo "".
        QCOMPARE(only.mid(fi + 1, 3), (QStringList{"", "", "echo \"\""}));
        QVERIFY(only.contains("TOTAL_STEPS=1"));
        TerminalInstallerScript nothing;
        // Even a script with no steps reports at least one step.
        QCOMPARE(nothing.totalSteps(), 1);
    }

    void statusFilesAreReadWithCare()
    {
        QCOMPARE(TerminalInstallProgress::parseProgress("2/3\n"), std::optional(std::pair(2, 3)));
        // Parsing is strict: two integers and exactly one slash. A missing part, an extra slash or
        // a space rejects the text.
        for (const char *text : {"2", "x/3", "1/2/3", "/3", "", "2/ 3"})
            QCOMPARE(TerminalInstallProgress::parseProgress(text), std::nullopt);
        // \r\n, lone \r, \n, U+2028 and vertical tab all split lines, and empty lines are dropped.
        QCOMPARE(TerminalInstallProgress::splitLines("a\r\nb\rc\n\nd\u2028e\x0b" "f"),
                 (QStringList{"a", "b", "c", "d", "e", "f"}));

        QTemporaryDir dir;
        TerminalInstallProgress progress(TerminalInstallTracker::inFolder(dir.path()));
        QCOMPARE(progress.poll().status, std::nullopt);  // nothing written yet
        // Without exit-code.txt the exit text reads "1".
        QCOMPARE(progress.exitText(), QString("1"));
        // A status file holding only whitespace still gives no status.
        writeFile(dir.filePath("status.txt"), "   \n");
        // An unfinished last line such as "tw" is delivered at once.
        writeFile(dir.filePath("install.log"), "one\ntw");
        TerminalInstallProgress::Poll poll = progress.poll();
        QCOMPARE(poll.status, std::nullopt);
        QCOMPARE(poll.newLogLines, (QStringList{"one", "tw"}));
        writeFile(dir.filePath("install.log"), "one\ntwo\nGr\xc3");  // a character cut in half
        // A line still being written arrives in pieces; a cut character waits.
        QCOMPARE(progress.poll().newLogLines, (QStringList{"o", "Gr"}));
        writeFile(dir.filePath("install.log"), "one\ntwo\nGr\xc3\xbc\xc3\x9f" "e\n");
        // Once the character is complete, the rest of that line arrives decoded.
        QCOMPARE(progress.poll().newLogLines, QStringList{"\u00fc\u00dfe"});
        writeFile(dir.filePath("install.log"), "short");
        // A log shorter than what was already read yields no lines.
        QCOMPARE(progress.poll().newLogLines, QStringList());
        writeFile(dir.filePath("exit-code.txt"), "0\n");
        QCOMPARE(progress.exitText(), QString("0"));
        // An exit code alone does not mean done; that needs the done file.
        QVERIFY(!progress.isDone());
    }

    void stepsAndCopies()
    {
        QList<ToolStatus> statuses = toolStatuses({"ffmpeg", "pandoc"}, {{"magick", "crashes"}});
        // Giving two tools the same command checks that duplicate commands are merged into one
        // step.
        statuses[2].tool.installCommand = statuses[0].tool.installCommand;  // pandoc shares ffmpeg's command
        const QList<InstallStep> steps = EngineInstall::orderedUniqueInstallSteps(statuses);
        // The crashing magick gives a reinstall step labelled as a repair.
        QCOMPARE(steps, (QList<InstallStep>{{"brew install ffmpeg", "FFmpeg"},
                                            {"brew reinstall imagemagick", "ImageMagick (repair)"}}));

        QTemporaryDir dir;
        FakeDesktop desktop;
        ModelDependencies deps = dependencies(dir.path(), desktop);
        // Two missing tools plus one crashing tool give three commands to copy.
        deps.checkTools = [](const ToolPaths &, std::stop_token) {
            return toolStatuses({"ffmpeg", "unar"}, {{"magick", "crashes"}});
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        model->copyAllMissingInstallCommands();
        QCOMPARE(desktop.clipboard.last(), QString("brew install ffmpeg\nbrew reinstall imagemagick\nbrew install unar"));
        QCOMPARE(model->logLines().last(), QString("Copied 3 install commands."));
        model->copyInstallCommand(*model->status("magick"));
        QCOMPARE(desktop.clipboard.last(), QString("brew reinstall imagemagick"));
        QCOMPARE(model->logLines().last(), QString("Copied: brew reinstall imagemagick"));
        // sips has no install command, so the clipboard still holds only two entries.
        model->copyInstallCommand(*model->status("sips"));  // no command: nothing
        QCOMPARE(desktop.clipboard.size(), 2);
        model->setSelectedConversionID("mp4-to-gif");
        // Only the tools missing for the selected conversion are copied.
        model->copyMissingInstallCommands();
        QCOMPARE(desktop.clipboard.last(), QString("brew install ffmpeg"));
        QCOMPARE(model->logLines().last(), QString("Copied 1 install command."));
        model->setSelectedConversionID("md-to-html");
        model->copyMissingInstallCommands();  // pandoc works: nothing to copy
        QCOMPARE(desktop.clipboard.size(), 3);
        // With no install started, there is no progress fraction to show.
        QCOMPARE(model->installProgressFraction(), std::nullopt);
        QVERIFY(!model->showsInstallProgress());
    }
};

// A QCoreApplication is enough, since the desktop is replaced by FakeDesktop and no widgets are
// created.
QTEST_GUILESS_MAIN(TestEngineInstall)
#include "tst_engineinstall.moc"
