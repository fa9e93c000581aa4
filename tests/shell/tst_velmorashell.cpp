// The running application over a real model with a scripted engine scan:
// the welcome sheet's once-only rule, the engine prompt's install and run,
// the menus and their shortcuts (also over a sheet), and files handed over
// on the command line or by a later launch.
#include "shell/EnginePromptSheet.h"
#include "shell/FileOpenDelegate.h"
#include "shell/QuitOnSignals.h"
#include "shell/ScreenshotMode.h"
#include "shell/SingleInstance.h"
#include "shell/VelmoraShell.h"
#include "shell/WelcomeSheet.h"
#include "support/ModelFixture.h"
#include "support/TestFiles.h"
#include "views/kit/Theme.h"
#include "views/window/AppActions.h"
#include "views/window/MainWindow.h"
#include "views/window/SheetRouter.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <thread>

namespace {

LaunchRequest launch(const QStringList &arguments)
{
    // The arguments are preceded by a program name, as argv has one. Relative paths are resolved
    // against the current directory.
    return LaunchRequest::parse(QStringList{QStringLiteral("velmora")} + arguments, QDir::currentPath());
}

QString openSheet(VelmoraShell &shell)
{
    // The window is refreshed first, then the router's current sheet ID is read. An empty ID means
    // no sheet is open.
    shell.window()->flushRefresh();
    return shell.window()->router()->currentSheetID();
}

} // namespace

// Each test gets its own settings file: init runs before every test function and every data row,
// and numbers the file with m_run. This keeps one test's welcome flag from reaching another.
class TestVelmoraShell : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    int m_run = 0;
    QString m_settingsFile;

private slots:
    void initTestCase()
    {
        // Test mode points the standard locations at test folders, so the user's own settings and
        // caches are left alone.
        QStandardPaths::setTestModeEnabled(true);
        // Every test runs under the light appearance, whatever the system's setting is.
        Theme::apply(*qApp, Theme::Appearance::light);
    }
    void init() { m_settingsFile = m_folder.filePath(QStringLiteral("settings-%1.ini").arg(++m_run)); }

    void welcomeOpensOnceAndNeverForScreenshots_data()
    {
        QTest::addColumn<QString>("answer");  // the button that answers it
        QTest::newRow("Not Now") << "notNowButton";
        QTest::newRow("Install Selected") << "installSelectedButton";
    }

    void welcomeOpensOnceAndNeverForScreenshots()
    {
        QFETCH(QString, answer);
        ModelFixture fixture(m_settingsFile);
        // A missing engine gives the welcome sheet something to offer.
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"pandoc"});
        fixture.world->homebrew.reset();
        fixture.world->alertAnswer = 1;  // decline the Terminal, so nothing installs
        {
            // The inner scope destroys the first shell before the second is built on the same
            // settings file.
            VelmoraShell shell(launch({}), fixture.dependencies());
            shell.show();
            // The sheet opens only after startup work, so the test waits for it instead of reading
            // it at once.
            QTRY_COMPARE(openSheet(shell), QStringLiteral("welcome"));
            auto *sheet = qobject_cast<WelcomeSheet *>(shell.window()->router()->currentDialog());
            QVERIFY(sheet);
            QTest::mouseClick(sheet->findChild<QPushButton *>(answer), Qt::LeftButton);
            // Whichever button answers it, the flag is saved at once, before the shell is gone.
            QVERIFY(AppSettingsStore(m_settingsFile).welcomeShown());
        }
        // The same user starts again: the sheet does not open by itself.
        VelmoraShell again(launch({}), fixture.dependencies());
        QSignalSpy scanned(again.model(), &ConverterViewModel::engineScanFinished);
        again.show();
        // The test waits for the scan to finish before checking, so a sheet that would open after
        // the scan is not missed.
        QVERIFY(scanned.wait(20000));
        QCOMPARE(openSheet(again), QString());

        // Nor under the screenshot flag, whatever was answered.
        ModelFixture fresh(m_folder.filePath(QStringLiteral("fresh-%1.ini").arg(m_run)));
        fresh.world->statuses = fixture.world->statuses;
        const QStringList flag{QStringLiteral("velmora"), QStringLiteral("--render-screenshots")};
        auto model = fresh.scannedModel(flag);
        QVERIFY(!model->activeSheet());
    }

    // The first engine scan waits for the window's first picture; a window
    // that paints none (minimised at once, on another desktop) gets its
    // scan all the same.
    void firstScanStartsWithoutAPicture()
    {
        ModelFixture fixture(m_settingsFile);
        VelmoraShell shell(launch({}), fixture.dependencies());
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        // Hiding right after show lets no picture be painted, yet the scan must still finish
        // within 30 seconds.
        shell.window()->hide();
        QVERIFY(scanned.wait(30000));
        QVERIFY(shell.model()->hasScannedEngines());
    }

    void enginePromptInstallsThenConverts()
    {
        QTemporaryDir files;
        const QString clip = files.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        // A real ffmpeg writes a one-second 96x64 test clip. Without ffmpeg on the path, the check
        // below fails.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=5",
                                                "-t", "1", "-pix_fmt", "yuv420p", clip});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

        ModelFixture fixture(m_settingsFile);
        // The welcome sheet is marked as shown so it cannot take the place of the engine prompt.
        AppSettingsStore(m_settingsFile).setWelcomeShown(true);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        // The stub install: Homebrew "installs" ffmpeg, so the next scan finds it.
        const std::shared_ptr<ModelFixture::World> world = fixture.world;
        world->onInstall = [world](const auto &) {
            QMutexLocker lock(&world->lock);
            world->statuses = ModelFixture::readyStatuses();
        };
        VelmoraShell shell(launch({clip}), fixture.dependencies());
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        QVERIFY(scanned.wait(20000));
        ScreenshotMode::select(shell.model(), QStringLiteral("mp4"), QStringLiteral("gif"));
        QVERIFY(shell.model()->canConvert());

        // Converting while ffmpeg is missing must open a prompt sheet, whose ID starts with
        // "prompt-", instead of running.
        shell.window()->actions()->action(AppActionID::convert)->trigger();
        QVERIFY(openSheet(shell).startsWith(QStringLiteral("prompt-")));
        auto *prompt = qobject_cast<EnginePromptSheet *>(shell.window()->router()->currentDialog());
        QVERIFY(prompt);
        auto *install = prompt->findChild<QPushButton *>(QStringLiteral("installButton"));
        QCOMPARE(install->text(), QStringLiteral("Install and Convert"));

        QSignalSpy ran(shell.model(), &ConverterViewModel::conversionRunFinished);
        // The run empties the activity log when it starts: keep every line.
        QStringList log;
        // Only the newest line is taken at each change, so every line is kept even after the log
        // is emptied.
        connect(shell.model(), &ConverterViewModel::logLinesChanged, this, [&log, &shell] {
            if (!shell.model()->logLines().isEmpty())
                log.append(shell.model()->logLines().last());
        });
        QTest::mouseClick(install, Qt::LeftButton);
        // Right after the click, the Installing sheet replaces the prompt.
        QCOMPARE(openSheet(shell), QStringLiteral("installing"));
        QVERIFY(ran.wait(120000));
        QVERIFY(log.contains(QStringLiteral("Engines ready; converting.")));
        QCOMPARE(openSheet(shell), QString());  // the install sheet closed by itself
        // Exactly one install command ran: the install and then the conversion, with no second
        // install.
        QCOMPARE(world->installCommands.size(), 1);
        const QueueItemState state = shell.model()->queue().first().state;
        // The queued clip ended done, with a non-empty gif written as its output.
        QCOMPARE(state.kind(), QueueItemState::Kind::done);
        QVERIFY(QFileInfo(state.output().toLocalFile()).size() > 0);
        QCOMPARE(QFileInfo(state.output().toLocalFile()).suffix(), QStringLiteral("gif"));
    }

    // Closing the window during a background install asks first: keeping
    // Velmora open keeps the window and the install.
    void closingDuringABackgroundInstallAsksFirst()
    {
        ModelFixture fixture(m_settingsFile);
        AppSettingsStore(m_settingsFile).setWelcomeShown(true);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        // The flag is shared with the install callback, which loops until it is set. This keeps
        // the install running for as long as the test needs.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // A raw pointer is enough here because the fixture outlives the shell and its install.
        ModelFixture::World *world = fixture.world.get();
        fixture.world->onInstall = [release, world](const auto &) {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QMutexLocker lock(&world->lock);
            world->statuses = ModelFixture::readyStatuses();
        };
        fixture.world->alertAnswer = 0;  // "Keep Velmora Open"
        VelmoraShell shell(launch({}), fixture.dependencies());
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        QVERIFY(scanned.wait(20000));
        QSignalSpy finished(shell.model(), &ConverterViewModel::installFinished);
        shell.model()->installEngines({*shell.model()->status(QStringLiteral("ffmpeg"))});
        QVERIFY(shell.model()->isInstallingEngines());

        // close returns false: the question was answered with "Keep Velmora Open", so the window
        // stays.
        QVERIFY(!shell.window()->close());
        QVERIFY(shell.window()->isVisible());
        QCOMPARE(fixture.world->alerts.size(), 1);
        QCOMPARE(fixture.world->alerts[0].message, QStringLiteral("An engine install is still running"));
        // Only now may the install end. The wait then shows that it finished successfully after
        // the refused close.
        release->store(true);
        QVERIFY(finished.wait(60000));
        QCOMPARE(shell.model()->installSucceeded(), std::optional<bool>(true));
    }

    // A termination signal during a background install ends the application
    // without asking, also while the quit question is open: the install's
    // process stops, every event loop returns 0.
    void terminationSignalEndsABackgroundInstall_data()
    {
        QTest::addColumn<bool>("questionOpen");
        QTest::newRow("install running") << false;
        QTest::newRow("quit question open") << true;
    }

    void terminationSignalEndsABackgroundInstall()
    {
        QFETCH(bool, questionOpen);
        ModelFixture fixture(m_settingsFile);
        AppSettingsStore(m_settingsFile).setWelcomeShown(true);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        QTemporaryDir folder;
        const QString pidFile = folder.filePath(QStringLiteral("install.pid"));
        ModelDependencies deps = fixture.dependencies();
        // The install is a real process that would run for ten minutes.
        const auto scripted = deps.runCommand;
        const auto real = ModelDependencies::standard().runCommand;
        const QString loginShell = deps.loginShell;
        deps.runCommand = [=](const QString &executable, const QStringList &arguments, std::optional<double> timeout,
                              ModelDependencies::LineCallback out, ModelDependencies::LineCallback err,
                              std::stop_token stop) {
            // Only the login shell run with "-lc", which is the install, is sent to a real
            // process.
            if (executable != loginShell || arguments.value(0) != QLatin1String("-lc"))
                return scripted(executable, arguments, timeout, std::move(out), std::move(err), stop);
            // The PID is written to a ".new" file and renamed into place, so the test never reads
            // a half-written file. exec keeps the same PID, so the number written is that of the
            // sleep itself.
            const QString script = QStringLiteral("echo $$ > '%1.new' && mv '%1.new' '%1' && exec sleep 600").arg(pidFile);
            return real(executable, {QStringLiteral("-lc"), script}, timeout, std::move(out), std::move(err), stop);
        };
        // The quit question waits in a loop of its own for an answer, as a
        // message box does.
        deps.interaction.runAlert = [world = fixture.world.get()](const AlertRequest &alert) {
            world->alerts.append(alert);
            // The zero-delay timer raises the signal only once the nested loop below is serving
            // events.
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
            QEventLoop question;
            question.exec();
            return -1;
        };

        VelmoraShell shell(launch({}), deps);
        QuitOnSignals quitSignals;
        QVERIFY(quitSignals.isActive());
        // QuitOnSignals turns the termination signal into quitRequested, and that ends the shell
        // through terminate.
        connect(&quitSignals, &QuitOnSignals::quitRequested, &shell, &VelmoraShell::terminate);
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        QVERIFY(scanned.wait(20000));
        shell.model()->installEngines({*shell.model()->status(QStringLiteral("ffmpeg"))});
        // The PID file appears only once the real install process is running.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 30000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t install = pid_t(file.readAll().trimmed().toLongLong());
        QVERIFY(install > 0);

        // The application's own event loop, as main() runs it.
        if (questionOpen)
            QTimer::singleShot(0, shell.window(), [&shell] { shell.window()->close(); });
        else
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // Only a failure waits this long.
        QTimer failure;
        failure.setSingleShot(true);
        // Exit code 99 makes a hang fail the comparison with 0 instead of blocking the test
        // forever.
        connect(&failure, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        failure.start(120000);
        QCOMPARE(QCoreApplication::exec(), 0);
        // The question is asked only when the window's close asked for it. The signal itself never
        // asks.
        QCOMPARE(fixture.world->alerts.size(), questionOpen ? 1 : 0);
        // The install's process is gone, not left to finish on its own.
        QCOMPARE(::kill(install, 0), -1);
        // kill with signal 0 only probes for the process. ESRCH means no process with that PID
        // exists.
        QCOMPARE(errno, ESRCH);
    }

    void menusHoldEveryCommand()
    {
        ModelFixture fixture(m_settingsFile);
        VelmoraShell shell(launch({}), fixture.dependencies());
        QMenuBar *bar = shell.window()->menuBar();
        QStringList menus;
        for (QAction *menu : bar->actions())
            menus.append(menu->text());
        // The '&' in each title marks its keyboard mnemonic.
        QCOMPARE(menus, (QStringList{"&Velmora", "&File", "&Engines", "&Help"}));
        // The lambda finds a menu by its object name. It lists the action names, with "-" for each
        // separator, so the order of the items is checked too.
        const auto items = [&](const char *name) {
            QStringList names;
            for (QAction *action : bar->findChild<QMenu *>(QLatin1String(name))->actions())
                names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
            return names;
        };
        QCOMPARE(items("applicationMenu"),
                 (QStringList{"about", "checkForUpdates", "-", "settings", "-", "quit"}));
        QCOMPARE(items("fileMenu"), (QStringList{"addFiles", "convert", "clearFileList", "-", "closeWindow"}));
        QCOMPARE(items("enginesMenu"), (QStringList{"setUpEngines", "engineSetup", "coverage", "rescanEngines"}));
        QCOMPARE(items("helpMenu"), (QStringList{"website", "reportProblem", "privacyPolicy", "-", "legalNotices"}));
    }

    void shortcutsWorkAlsoOverASheet()
    {
        QTemporaryDir files;
        writeFile(files.filePath(QStringLiteral("a.heic")), "x");
        ModelFixture fixture(m_settingsFile);
        AppSettingsStore(m_settingsFile).setWelcomeShown(true);
        // The scripted open panel answers with this file, so Ctrl+O adds it without showing a
        // dialog.
        fixture.world->openPanelAnswer = {QUrl::fromLocalFile(files.filePath(QStringLiteral("a.heic")))};
        VelmoraShell shell(launch({}), fixture.dependencies());
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        // The window must be active for its shortcuts to reach it.
        QVERIFY(QTest::qWaitForWindowActive(shell.window()));
        QVERIFY(scanned.wait(20000));
        MainWindow *window = shell.window();

        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(shell.model()->queue().size(), 1);
        window->flushRefresh();
        // Ctrl+Shift+Backspace clears the file list.
        QTest::keyClick(window, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shell.model()->queue().size(), 0);

        // Ctrl+, opens Settings as a sheet.
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(openSheet(shell), QStringLiteral("preferences"));
        QDialog *settings = window->router()->currentDialog();
        // The window manager's part: the sheet becomes the active window.
        settings->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings);
        // Over the settings sheet, Engine Setup takes its place.
        QTest::keyClick(settings, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(openSheet(shell), QStringLiteral("engineSetup"));
        QDialog *engines = window->router()->currentDialog();
        engines->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), engines);
        QSignalSpy rescanned(shell.model(), &ConverterViewModel::engineScanFinished);
        // Ctrl+Shift+R rescans the engines from the Engine Setup sheet.
        QTest::keyClick(engines, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(rescanned.wait(20000));
        // Escape closes the sheet, and no other sheet is left open.
        QTest::keyClick(engines, Qt::Key_Escape);
        QCOMPARE(openSheet(shell), QString());
    }

    // Ctrl+Q while a sheet is the active window quits as from the window:
    // at once, or after asking while a background install runs.
    void quitWorksFromASheet()
    {
        ModelFixture fixture(m_settingsFile);
        AppSettingsStore(m_settingsFile).setWelcomeShown(true);
        fixture.world->statuses = ModelFixture::withMissing(ModelFixture::readyStatuses(), {"ffmpeg"});
        auto release = std::make_shared<std::atomic<bool>>(false);
        // The install blocks until it is released. This keeps the Installing sheet open while
        // Ctrl+Q is pressed.
        fixture.world->onInstall = [release](const auto &) {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        VelmoraShell shell(launch({}), fixture.dependencies());
        // A failed check still lets the install, and so the shell, end.
        const auto unblock = qScopeGuard([release] { release->store(true); });
        QSignalSpy scanned(shell.model(), &ConverterViewModel::engineScanFinished);
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(shell.window()));
        QVERIFY(scanned.wait(20000));
        MainWindow *window = shell.window();
        // The lambda returns the sheet only if it is the one with this ID and becomes the active
        // window within 20 seconds. Otherwise it returns null.
        const auto activeSheet = [&](const QString &id) -> QDialog * {
            if (openSheet(shell) != id)
                return nullptr;
            QDialog *sheet = window->router()->currentDialog();
            // The window manager's part: the sheet becomes the active window.
            sheet->activateWindow();
            return QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, 20000) ? sheet : nullptr;
        };

        // The Installing sheet of a running install: asked first.
        QSignalSpy finished(shell.model(), &ConverterViewModel::installFinished);
        shell.model()->installEngines({*shell.model()->status(QStringLiteral("ffmpeg"))});
        QDialog *installing = activeSheet(QStringLiteral("installing"));
        QVERIFY(installing);
        fixture.world->alertAnswer = 0;  // "Keep Velmora Open"
        // With an install running, Ctrl+Q from the sheet asks first. Answered with "Keep Velmora
        // Open", it leaves both the window and the sheet showing.
        QTest::keyClick(installing, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(fixture.world->alerts.size(), 1);
        QCOMPARE(fixture.world->alerts[0].message, QStringLiteral("An engine install is still running"));
        QVERIFY(window->isVisible());
        QVERIFY(installing->isVisible());
        fixture.world->alertAnswer = 1;  // "Quit Anyway"
        // Answered with "Quit Anyway", it hides the window. This is the second alert.
        QTest::keyClick(installing, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(fixture.world->alerts.size(), 2);
        QVERIFY(!window->isVisible());
        // The quit it asked for ends no event loop of the waits below.
        QCoreApplication::processEvents();
        release->store(true);
        // The released install still finishes after the window was hidden.
        QVERIFY(finished.wait(60000));

        // Any other sheet, nothing running: at once.
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QDialog *settings = activeSheet(QStringLiteral("preferences"));
        QVERIFY(settings);
        QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
        // With nothing running, Ctrl+Q from Settings hides the window without a new alert, so the
        // count stays at 2.
        QVERIFY(!window->isVisible());
        QCOMPARE(fixture.world->alerts.size(), 2);
        // Serving events here keeps this second quit from ending a later test's event loop.
        QCoreApplication::processEvents();
    }

    void commandLineFilesAreQueuedWhenTheWindowShows()
    {
        QTemporaryDir files;
        writeFile(files.filePath(QStringLiteral("b.png")), "x");
        writeFile(files.filePath(QStringLiteral("a.heic")), "x");
        ModelFixture fixture(m_settingsFile);
        // There are two local files and one https URL, and only the local files are kept.
        const LaunchRequest request = launch({files.filePath(QStringLiteral("b.png")), QStringLiteral("https://example.org/c.png"),
                                              files.filePath(QStringLiteral("a.heic"))});
        VelmoraShell shell(request, fixture.dependencies());
        // Before the window shows, the files wait in the delegate and the queue stays empty.
        QCOMPARE(shell.model()->queue().size(), 0);
        QCOMPARE(shell.delegate()->pendingFiles().size(), 2);
        shell.show();
        // Showing the window queues them in the order given, with one log line for the pair.
        QCOMPARE(shell.model()->queue().size(), 2);
        QCOMPARE(shell.model()->queue().at(0).url, QUrl::fromLocalFile(files.filePath(QStringLiteral("b.png"))));
        QCOMPARE(shell.model()->queue().at(1).url, QUrl::fromLocalFile(files.filePath(QStringLiteral("a.heic"))));
        QCOMPARE(shell.model()->logLines().count(QStringLiteral("Added 2 files")), 1);
        QVERIFY(shell.delegate()->pendingFiles().isEmpty());

        // An open request without a file changes nothing and asks for no window.
        QSignalSpy activation(shell.delegate(), &FileOpenDelegate::activationRequested);
        // A request holding only a non-file URL neither queues anything nor asks for the window.
        shell.delegate()->openFiles({QUrl(QStringLiteral("https://example.org/x.png"))});
        QCOMPARE(activation.size(), 0);
        QCOMPARE(shell.model()->queue().size(), 2);
    }

    void laterLaunchesHandTheirFilesOver()
    {
        QTemporaryDir runtime;
        QTemporaryDir files;
        writeFile(files.filePath(QStringLiteral("later.pdf")), "x");
        ModelFixture fixture(m_settingsFile);
        VelmoraShell shell(launch({}), fixture.dependencies());
        // The instance listens in its own runtime folder rather than at the default name, so the
        // user's running program is never reached.
        SingleInstance instance(runtime.filePath(QStringLiteral("velmora.socket")));
        QVERIFY(instance.listen());
        // The shell takes files from this instance, and they reach the queue through its delegate.
        shell.acceptHandOvers(&instance);
        shell.show();
        QSignalSpy activation(shell.delegate(), &FileOpenDelegate::activationRequested);

        std::atomic<int> taken = -1;
        std::thread later([&] {
            taken = SingleInstance(runtime.filePath(QStringLiteral("velmora.socket")))
                            .handOver({QUrl::fromLocalFile(files.filePath(QStringLiteral("later.pdf")))})
                        ? 1
                        : 0;
        });
        // QTRY serves this thread's events while the other thread hands over. Without that, the
        // instance could not answer.
        QTRY_VERIFY(taken.load() >= 0);
        later.join();
        QCOMPARE(taken.load(), 1);
        QTRY_COMPARE(shell.model()->queue().size(), 1);
        // A hand-over asks for the window exactly once.
        QCOMPARE(activation.size(), 1);
    }
};

QTEST_MAIN(TestVelmoraShell)
#include "tst_velmorashell.moc"
