// The program without a display: one line that says so and how to render the
// screenshots instead, one with the windowing system's reason, no page about platform plugins, no crash. With one,
// termination signals end it in order. "--help", "--version" and unknown options answer without any window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

class TestProgramStart : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplaySaysSoAndWhy_data()
    {
        QTest::addColumn<QString>("display");  // empty: none set
        QTest::addColumn<QString>("reason");   // a part of the platform's own line
        QTest::newRow("no display set") << QString() << QStringLiteral("could not connect to display");
        QTest::newRow("a display nobody serves") << QStringLiteral(":93")
                                                 << QStringLiteral("could not connect to display :93");
    }

    void withoutADisplaySaysSoAndWhy()
    {
        QFETCH(QString, display);
        QFETCH(QString, reason);
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_DEBUG_PLUGINS"})
            environment.remove(QLatin1String(name));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        // No running instance of the user's to hand over to.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        const QString program = QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora");
        velmora.start(program, {QStringLiteral("clip.mp4")});
        QVERIFY(velmora.waitForFinished(60000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 1);
        QCOMPARE(velmora.readAllStandardOutput(), QByteArray());
        const QStringList lines = QString::fromLocal8Bit(velmora.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("velmora: no display")), qPrintable(lines.first()));
        QVERIFY(lines.first().endsWith(QStringLiteral("QT_QPA_PLATFORM=offscreen ") + program
                                       + QStringLiteral(" --render-screenshots FOLDER")));
        QVERIFY2(lines.last().startsWith(QStringLiteral("velmora: ")), qPrintable(lines.last()));
        QVERIFY2(lines.last().contains(reason), qPrintable(lines.last()));
    }

    void optionsAnswerWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");  // lines standard output starts with or contains
        QTest::addColumn<QStringList>("errors");  // the lines of standard error, exactly

        const QStringList usage{QStringLiteral("Usage: velmora [OPTION]... [--] [FILE]..."),
                                QStringLiteral("  --render-screenshots FOLDER"), QStringLiteral("  --appearance light|dark"),
                                QStringLiteral("  -h, --help")};
        const QString hint = QStringLiteral("Try 'velmora --help' for more information.");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QStringList{};
        QTest::newRow("-h among files") << QStringList{QStringLiteral("a.mp4"), QStringLiteral("-h")} << 0 << usage
                                        << QStringList{};
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringList{QStringLiteral("velmora ")} << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("--x")} << 2 << QStringList{}
            << QStringList{QStringLiteral("velmora: unknown option '--x'"), hint};
        QTest::newRow("unknown before help")
            << QStringList{QStringLiteral("-q"), QStringLiteral("--help")} << 2 << QStringList{}
            << QStringList{QStringLiteral("velmora: unknown option '-q'"), hint};
    }

    void optionsAnswerWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QFETCH(QStringList, errors);
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display: a window it tried to open would end it with code 1.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        velmora.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"), arguments);
        QVERIFY(velmora.waitForFinished(60000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        const QString printed = QString::fromLocal8Bit(velmora.readAllStandardOutput());
        const QStringList errorLines = QString::fromLocal8Bit(velmora.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(errorLines, errors);
        QCOMPARE(velmora.exitCode(), exitCode);
        if (output.isEmpty())
            QCOMPARE(printed, QString());
        else
            QVERIFY2(printed.startsWith(output.first()), qPrintable(printed));
        for (const QString &line : output)
            QVERIFY2(printed.contains(line), qPrintable(line));
    }

    // After "--" every word is a file, never one of Qt's options: in a
    // folder holding a file named "-platformpluginpath" and a folder beside
    // it, "velmora -- *" has Qt look for no plugin in that folder.
    void wordsAfterTheSeparatorAreNotQtOptions_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("-platformpluginpath") << QStringLiteral("-platformpluginpath");
        QTest::newRow("--platformpluginpath") << QStringLiteral("--platformpluginpath");
    }

    void wordsAfterTheSeparatorAreNotQtOptions()
    {
        QFETCH(QString, option);
        QTemporaryDir runtime;
        QTemporaryDir home;
        QTemporaryDir folder;
        QVERIFY(runtime.isValid() && home.isValid() && folder.isValid());
        QFile named(folder.filePath(option));
        QVERIFY(named.open(QIODevice::WriteOnly));
        named.close();
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("plugins/platforms")));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        // Qt names each folder it looks for plugins in.
        environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        velmora.setWorkingDirectory(folder.path());
        // What the shell makes of "velmora -- *" there.
        velmora.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"),
                      {QStringLiteral("--"), option, QStringLiteral("plugins")});
        QVERIFY(velmora.waitForStarted());
        const auto end = qScopeGuard([&] {
            if (velmora.state() != QProcess::NotRunning) {
                velmora.kill();
                velmora.waitForFinished(30000);
            }
        });
        // Its window is up once it listens for later launches: the platform
        // plugin was looked for by then.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime.filePath(QStringLiteral("velmora.socket"))), 30000);
        QCOMPARE(::kill(pid_t(velmora.processId()), SIGTERM), 0);
        QVERIFY(velmora.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(velmora.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("checking directory path")), qPrintable(said.left(2000)));
        QVERIFY2(!said.contains(QStringLiteral("checking directory path \"plugins\"")), "Qt looked in \"plugins\"");
        QVERIFY(!said.contains(folder.path()));
    }

    void endsInOrderOnTerminationSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void endsInOrderOnTerminationSignals()
    {
        QFETCH(int, signal);
        QTemporaryDir runtime;
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        velmora.start(QStringLiteral(VELMORA_BINARY_DIR "/bin/velmora"));
        QVERIFY(velmora.waitForStarted());
        // Running once it listens for later launches.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime.filePath(QStringLiteral("velmora.socket"))), 30000);
        QCOMPARE(::kill(pid_t(velmora.processId()), signal), 0);
        QVERIFY(velmora.waitForFinished(30000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        // The socket is gone with the instance that made it.
        QVERIFY(!QFileInfo::exists(runtime.filePath(QStringLiteral("velmora.socket"))));
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
