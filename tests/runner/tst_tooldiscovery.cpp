// Tool lookup, health checks, the engine scan, the step gate and the
// standard tool-step sequence, with fake tools written by the test.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/process/BubblewrapCheck.h"
#include "support/FailureCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

// Registers the optional and enum column types with Qt's meta-type system so QTest::addColumn and
// QFETCH can carry them in data tables.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<ConversionFailure>)
Q_DECLARE_METATYPE(StepRunner::Kind)

namespace {

// The hint that the missing-tool failure for zip is expected to carry in
// runToolLogsOnceAndPassesCancellation.
const QString kInstallHint = QStringLiteral("Install it from Engine Setup or set its path in Preferences.");

// Shorthand for an empty optional string, used wherever a test expects no path or no problem.
std::optional<QString> none() { return std::nullopt; }

} // namespace

// Every test runs against fake tools written under one temporary root. initTestCase must run
// first: it creates the home, helpers and tools folders and points HOME and VELMORA_HELPER_DIR at
// them.
class TestToolDiscovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // The fake home folder, whose .profile puts its bin folder on PATH.
    QString m_home;
    // The folder named by VELMORA_HELPER_DIR, where helper copies of system tools are looked for.
    QString m_helpers;
    // The default folder for scripts written by tool().
    QString m_tools;

    // An executable shell script named `name` in the fake tools folder.
    QString tool(const QString &name, const QString &body, const QString &folder = {})
    {
        // An empty folder argument means the shared tools folder.
        const QString path = (folder.isEmpty() ? m_tools : folder) + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The body follows a /bin/sh shebang, so a body of "exit 3" makes a script whose exit
        // status is 3. Writing the same name again truncates the earlier script.
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        // Owner-only read, write and execute, so lookups that demand an executable file accept
        // these scripts.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // A fake tool that touches this file shows that it was started. Tests check that it stays
    // absent.
    QString marker(const QString &name) const { return m_root.filePath(QStringLiteral("marker-") + name); }

private slots:
    void initTestCase()
    {
        // The child environment is fixed on first use: a home folder whose
        // login profile adds a folder to PATH and defines an alias, and a
        // helper folder of our own, before any program runs.
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("home"));
        m_helpers = m_root.filePath(QStringLiteral("helpers"));
        m_tools = m_root.filePath(QStringLiteral("tools"));
        // The bin folder under the fake home must exist before the profile refers to it and the
        // quoted fake tool is written into it.
        for (const QString &dir : {m_home + "/bin", m_helpers, m_tools})
            QVERIFY(QDir().mkpath(dir));
        QFile profile(m_home + QStringLiteral("/.profile"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        // The alias checks that lookup returns only real files: loginShellLookup expects
        // velmora-alias to resolve to nothing.
        profile.write("PATH=\"$HOME/bin:$PATH\"\nalias velmora-alias='echo hi'\n");
        profile.close();
        // The single quote in the name checks that the login-shell lookup copes with quoting in a
        // tool id.
        tool(QStringLiteral("velmora-fake'tool"), QStringLiteral("exit 0"), m_home + "/bin");
        // QFile::encodeName gives the path in the file system's byte encoding, as the child
        // processes will read it.
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("VELMORA_HELPER_DIR", QFile::encodeName(m_helpers));
    }

    // Each row lists the paths expected before and after the eight shared bin folders for one tool
    // id.
    void commonExecutablePaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("front");
        QTest::addColumn<QStringList>("back");
        // QDir::homePath reads HOME, which initTestCase redirected to the fake home.
        const QString home = QDir::homePath();
        QTest::newRow("ffmpeg") << "ffmpeg" << QStringList{} << QStringList{};
        QTest::newRow("soffice") << "soffice"
                                 << QStringList{"/Applications/LibreOffice.app/Contents/MacOS/soffice",
                                                home + "/Applications/LibreOffice.app/Contents/MacOS/soffice"}
                                 << QStringList{};
        QTest::newRow("msgconvert") << "msgconvert"
                                    << QStringList{"/opt/homebrew/opt/perl/bin/msgconvert",
                                                   "/home/linuxbrew/.linuxbrew/opt/perl/bin/msgconvert",
                                                   "/usr/local/opt/perl/bin/msgconvert", home + "/perl5/bin/msgconvert"}
                                    << QStringList{};
        // magick is the only row with a candidate after the shared folders.
        QTest::newRow("magick") << "magick" << QStringList{} << QStringList{"/usr/bin/convert-im6.q16"};
        // The helpers folder sits beside home in the root, so home/../helpers cleans to the
        // VELMORA_HELPER_DIR folder. sips and tar get it in front of the shared folders.
        QTest::newRow("sips") << "sips" << QStringList{QDir::homePath() + "/../helpers/sips"} << QStringList{};
        QTest::newRow("tar") << "tar" << QStringList{QDir::homePath() + "/../helpers/tar"} << QStringList{};
    }
    void commonExecutablePaths()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, front);
        QFETCH(QStringList, back);
        QStringList expected;
        // Cleaning both sides lets "home/../helpers" match the engine's path in whichever form it
        // is returned.
        for (const QString &path : front)
            expected << QDir::cleanPath(path);
        // The shared search folders in the order the engine is expected to list them, each joined
        // to the id, e.g. "/usr/bin/ffmpeg".
        for (const char *dir : {"/opt/homebrew/bin", "/home/linuxbrew/.linuxbrew/bin", "/home/linuxbrew/.linuxbrew/sbin",
                                "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"})
            expected << QString::fromLatin1(dir) + '/' + id;
        expected << back;
        // QCOMPARE on lists is ordered, so any change in candidate order fails this test.
        QStringList actual = ConversionEngine::commonExecutablePaths(id);
        for (QString &path : actual)
            path = QDir::cleanPath(path);
        QCOMPARE(actual, expected);
    }

    // Rows check how a user-set path in the override map decides resolution.
    void overrides_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("override");
        QTest::addColumn<std::optional<QString>>("expected");
        // The space in the name checks that the override is used as one path and not split into
        // words.
        const QString fake = tool(QStringLiteral("my ffmpeg"), QStringLiteral("exit 0"));
        const QString plain = m_root.filePath(QStringLiteral("plain"));
        // An existing file without execute permission.
        QFile(plain).open(QIODevice::WriteOnly);
        // Leading spaces and the trailing newline are trimmed before the path is checked.
        QTest::newRow("trimmed path") << "ffmpeg" << "  " + fake + "\n" << std::optional(fake);
        // A set but missing override gives no path and does not fall back to a search.
        QTest::newRow("missing file decides alone") << "sh" << m_root.filePath("missing") << none();
        QTest::newRow("not executable") << "sh" << plain << none();
        QTest::newRow("folder") << "sh" << m_tools << none();
        // A whitespace-only override counts as unset, so sh is found by the normal search. This
        // row assumes /usr/bin/sh is the first candidate that exists on the test machine.
        QTest::newRow("blank is ignored") << "sh" << " \t\n" << std::optional<QString>("/usr/bin/sh");
    }
    void overrides()
    {
        QFETCH(QString, id);
        QFETCH(QString, override);
        QFETCH(std::optional<QString>, expected);
        // The override map holds only this id.
        QCOMPARE(ConversionEngine::resolvedToolPath(id, {{id, override}}), expected);
    }

    void helperFolderComesFirstForSystemTools()
    {
        // A zip in the helper folder wins over any system zip. It is removed afterwards so later
        // tests see the ordinary search again.
        const QString helperZip = tool(QStringLiteral("zip"), QStringLiteral("exit 0"), m_helpers);
        QCOMPARE(ConversionEngine::resolvedToolPath(QStringLiteral("zip"), {}), std::optional(helperZip));
        QFile::remove(helperZip);
    }

    void loginShellLookup()
    {
        // This tool can only be found through the login profile's PATH addition, because no other
        // search path includes the fake home's bin folder.
        QCOMPARE(ConversionEngine::resolvedToolPath(QStringLiteral("velmora-fake'tool"), {}),
                 std::optional<QString>(m_home + "/bin/velmora-fake'tool"));
        // An alias is not a file, so the lookup finds nothing.
        QCOMPARE(ConversionEngine::resolvedToolPath(QStringLiteral("velmora-alias"), {}), none());
        const QString injected = marker(QStringLiteral("injected"));
        // An id containing shell syntax must not run as shell text. The lookup yields nothing, and
        // the touch never creates the marker.
        QCOMPARE(ConversionEngine::resolvedToolPath(QStringLiteral("x; touch ") + injected + QStringLiteral(" #"), {}),
                 none());
        QVERIFY(!QFile::exists(injected));
        // With the stop requested before the call, the lookup gives no path even for a tool it
        // would otherwise find.
        std::stop_source stop;
        stop.request_stop();
        QCOMPARE(ConversionEngine::resolvedToolPath(QStringLiteral("velmora-fake'tool"), {}, stop.get_token()), none());
    }

    // A first launch's quick look: the same paths as a scan, without starting
    // a tool.
    void locateStartsNothing()
    {
        // Every registry tool gets a script that would touch its own marker if started.
        ToolPaths paths;
        for (const EngineTool &t : EngineTool::definitions())
            paths.insert(t.id, tool(QStringLiteral("started-") + t.id, "touch '" + marker(t.id) + "'"));
        // A missing override for pandoc gives no path and, as the loop checks, no problem either.
        paths["pandoc"] = m_root.filePath("missing");
        // Without an entry, ffmpeg falls back to the normal search, so its expected path is
        // whatever resolvedToolPath finds with no overrides.
        paths.remove("ffmpeg");
        const QList<ToolStatus> statuses = ConversionEngine::locateTools(paths);
        // There is one status per registry entry, in registry order, so the statuses are matched
        // by index.
        QCOMPARE(statuses.size(), EngineTool::definitions().size());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const ToolStatus &status = statuses.at(i);
            const QString &id = EngineTool::definitions().at(i).id;
            QCOMPARE(status.id(), id);
            QCOMPARE(status.problem, none());
            if (id == QLatin1String("ffmpeg"))
                QCOMPARE(status.resolvedPath, ConversionEngine::resolvedToolPath(id, {}));
            else if (id == QLatin1String("pandoc"))
                QCOMPARE(status.resolvedPath, none());
            else
                QCOMPARE(status.resolvedPath, std::optional(paths.value(id)));
            // An absent marker shows that locateTools ran no script, not even for a health check.
            QVERIFY2(!QFile::exists(marker(id)), qPrintable(id));
        }
    }

    // Each row is a script body. healthProblem runs it with -version and turns a failure into a
    // short message.
    void healthProblem_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<QString>>("problem");
        // The loader line on stderr decides the result. The problem names only the library's file
        // name without its folder, and the "fine" on stdout is ignored.
        QTest::newRow("mac loader, exit 1")
            << "echo fine; echo 'dyld[7]: Library not loaded: /opt/x/lib/libfoo.1.dylib' >&2; exit 1"
            << std::optional<QString>("missing library libfoo.1.dylib");
        // After death by signal the loader line still decides, and the @rpath prefix is stripped
        // the same way.
        QTest::newRow("mac loader, signal")
            << "echo 'dyld[7]: Library not loaded: @rpath/libfoo.1.dylib' >&2; kill -KILL $$"
            << std::optional<QString>("missing library libfoo.1.dylib");
        QTest::newRow("linux loader")
            << "echo \"$0: error while loading shared libraries: libbar.so.2: cannot open shared object file\" >&2; "
               "exit 127"
            << std::optional<QString>("missing library libbar.so.2");
        // Output on stderr with exit status 0 counts as no problem.
        QTest::newRow("errors but exit 0") << "echo warning >&2; exit 0" << none();
        // With no loader message, the exit status itself is reported.
        QTest::newRow("silent failure") << "exit 3" << std::optional<QString>("exit code 3");
    }
    void healthProblem()
    {
        QFETCH(QString, body);
        QFETCH(std::optional<QString>, problem);
        const QString path = tool(QStringLiteral("health"), body);
        // The same script file is rewritten for each row.
        QCOMPARE(ConversionEngine::healthProblem(path, {QStringLiteral("-version")}), problem);
    }

    void healthProblemOfARunThatCannotStart()
    {
        // A path that cannot start reports the system's text for ENOENT from strerror, decoded in
        // the local encoding.
        QCOMPARE(ConversionEngine::healthProblem(m_root.filePath("missing"), {}),
                 std::optional(QString::fromLocal8Bit(std::strerror(ENOENT))));
        std::stop_source stop;
        stop.request_stop();
        const QString path = tool(QStringLiteral("fine"), QStringLiteral("exit 0"));
        // With the stop already requested, the problem is the text of CancellationError rather
        // than anything from the tool.
        QCOMPARE(ConversionEngine::healthProblem(path, {}, stop.get_token()),
                 std::optional(QString::fromUtf8(CancellationError().what())));
    }

    // Results must follow registry order even when the first tool, ffmpeg, answers a second after
    // the others.
    void scanKeepsRegistryOrder()
    {
        ToolPaths paths;
        // One shared healthy script serves every tool not overridden below.
        const QString ok = tool(QStringLiteral("ok"), QStringLiteral("exit 0"));
        for (const EngineTool &t : EngineTool::definitions())
            paths.insert(t.id, ok);
        // The first tool answers last.
        paths["ffmpeg"] = tool(QStringLiteral("slow"), QStringLiteral("sleep 1; exit 0"));
        paths["soffice"] = tool(QStringLiteral("broken"),
                                QStringLiteral("echo 'dyld[1]: Library not loaded: /x/libz.dylib' >&2; exit 1"));
        // pandoc's override points at no file, so it gets no path and no problem.
        paths["pandoc"] = m_root.filePath("missing");
        // Without health arguments: found, never started.
        paths["sips"] = tool(QStringLiteral("sips"), "touch '" + marker("sips") + "'");

        const QList<ToolStatus> statuses = ConversionEngine::checkTools(paths);
        QCOMPARE(statuses.size(), EngineTool::definitions().size());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const ToolStatus &status = statuses.at(i);
            const QString &id = EngineTool::definitions().at(i).id;
            QCOMPARE(status.id(), id);
            if (id == QLatin1String("pandoc")) {
                QCOMPARE(status.resolvedPath, none());
                QCOMPARE(status.problem, none());
            } else {
                QCOMPARE(status.resolvedPath, std::optional(paths.value(id)));
                // Only soffice reports a problem: the library name taken from its loader line.
                QCOMPARE(status.problem, id == QLatin1String("soffice") ? std::optional<QString>("missing library libz.dylib")
                                                                        : none());
            }
        }
        // sips was located but never run.
        QVERIFY(!QFile::exists(marker("sips")));

        // workingToolIDs is expected to keep the tools that have a path and no problem: every id
        // except the broken soffice and the missing pandoc.
        QSet<QString> expected;
        for (const EngineTool &t : EngineTool::definitions())
            expected.insert(t.id);
        expected.remove("soffice");
        expected.remove("pandoc");
        QCOMPARE(ConversionEngine::workingToolIDs(paths), expected);
    }

    // Each row gives the required ids, the ids counted as installed at start, the fake ffmpeg's
    // body and the expected failure.
    void checkRequirements_data()
    {
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("ffmpegBody");
        QTest::addColumn<std::optional<ConversionFailure>>("failure");
        const QString healthy = QStringLiteral("exit 0");
        const QString broken = QStringLiteral("echo 'dyld[2]: Library not loaded: /y/libav.dylib' >&2; exit 1");
        // ffmpeg was missing from installedTools and is healthy now, yet it is still refused as
        // missing, with the hint that names brew.
        QTest::newRow("missing at start, works now")
            << QStringList{"ffmpeg"} << QStringList{} << healthy
            << std::optional(ConversionFailure::missingTool(
                   "ffmpeg", "Install it from Engine Setup, or run `brew install ffmpeg` in Terminal."));
        // Missing at start and broken now gives brokenTool with the library name.
        QTest::newRow("missing at start, broken now")
            << QStringList{"ffmpeg"} << QStringList{} << broken
            << std::optional(ConversionFailure::brokenTool("ffmpeg", "missing library libav.dylib"));
        // ffmpeg is marked installed, so its broken body is not reported. sips is not installed
        // and its path is missing, so it fails with the hint for a tool that ships with macOS.
        QTest::newRow("system tool")
            << QStringList{"ffmpeg", "sips", "magick"} << QStringList{"ffmpeg"} << broken
            << std::optional(ConversionFailure::missingTool(
                   "sips", "It should be part of macOS; check the path in Preferences."));
        // When every required tool is in installedTools, the check starts none of them, and the
        // gate marker must stay absent.
        QTest::newRow("all present") << QStringList{"ffmpeg", "sips"} << QStringList{"ffmpeg", "sips"}
                                     << "touch '" + marker("gate") + "'" << std::optional<ConversionFailure>();
        // With no requirements there is no failure.
        QTest::newRow("no tools") << QStringList{} << QStringList{} << "touch '" + marker("gate") + "'"
                                  << std::optional<ConversionFailure>();
    }
    void checkRequirements()
    {
        QFETCH(QStringList, required);
        QFETCH(QStringList, installed);
        QFETCH(QString, ffmpegBody);
        QFETCH(std::optional<ConversionFailure>, failure);
        QList<StepToolRequirement> requirements;
        for (const QString &id : required)
            requirements.append({id, QStringLiteral("reason")});
        // installedTools is the set known at start, and toolPaths are what the check resolves now.
        StepContext context;
        context.installedTools = QSet<QString>(installed.begin(), installed.end());
        context.toolPaths = {{"ffmpeg", tool(QStringLiteral("gate-ffmpeg"), ffmpegBody)},
                             {"sips", m_root.filePath("missing")}};
        // The runner kind stays fixed; only the requirement list varies.
        const StepPlan plan(StepRunner::simple(StepRunner::Kind::ffmpeg), requirements);
        // failureOf returns the ConversionFailure thrown, if any, as an optional.
        QCOMPARE(failureOf([&] { ConversionEngine::checkRequirements(plan, context); }), failure);
        // This is checked for every row, but only the bodies of the last two rows would touch the
        // marker.
        QVERIFY(!QFile::exists(marker("gate")));
    }

    // The conversion gate tries ImageMagick, unar and msgconvert in the
    // sandbox their conversions run in: a wrapper that finds the engine along
    // a search path it sets, outside what the sandbox shows, is refused as not
    // starting, with the sandbox's error; the real engine passes.
    void requirementsTryConfinedEnginesInTheSandbox_data()
    {
        QTest::addColumn<QString>("toolID");
        QTest::addColumn<StepRunner::Kind>("kind");
        QTest::newRow("ImageMagick") << "magick" << StepRunner::Kind::magick;
        QTest::newRow("unar") << "unar" << StepRunner::Kind::comicToPDF;
        QTest::newRow("msgconvert") << "msgconvert" << StepRunner::Kind::msgToEML;
    }
    void requirementsTryConfinedEnginesInTheSandbox()
    {
        QFETCH(QString, toolID);
        QFETCH(StepRunner::Kind, kind);
        // When current() reports anything, no sandbox can be built here, so the test is skipped.
        if (BubblewrapCheck::current())
            QSKIP("bubblewrap makes no sandbox on this machine");
        const std::optional<QString> real = ConversionEngine::resolvedToolPath(toolID, {});
        if (!real)
            QSKIP("the engine is not installed");
        // The search-path folder lies inside the temporary root, which the sandbox is expected not
        // to show.
        const QString folder = m_root.filePath(QStringLiteral("search-path-") + toolID);
        QVERIFY(QDir().mkpath(folder));
        // found-<id> execs the real engine, so outside the sandbox the wrapper works.
        tool(QStringLiteral("found-") + toolID, QStringLiteral("exec '%1' \"$@\"").arg(*real), folder);
        // The wrapper adds the folder to PATH and execs found-<id> by bare name, so it starts only
        // where that folder is visible.
        const QString wrapper =
            tool(QStringLiteral("wrapped-") + toolID,
                 QStringLiteral("PATH='%1':\"$PATH\"\nexec found-%2 \"$@\"").arg(folder, toolID), folder);
        const StepPlan plan(StepRunner::simple(kind), {{toolID, QStringLiteral("reason")}});
        StepContext context;
        context.toolPaths = {{toolID, *real}};
        // installedTools is empty, so even the real engine is refused as missingTool, the outcome
        // for a tool that does start.
        const auto honest = failureOf([&] { ConversionEngine::checkRequirements(plan, context); });
        QVERIFY(honest);
        QCOMPARE(honest->kind(), ConversionFailure::Case::missingTool);

        // The wrapper cannot start inside the sandbox, so the failure becomes brokenTool. Its
        // message carries the sandbox prefix and names found-<id>, the command the shell failed to
        // find.
        context.toolPaths = {{toolID, wrapper}};
        const auto refused = failureOf([&] { ConversionEngine::checkRequirements(plan, context); });
        QVERIFY(refused);
        QCOMPARE(refused->kind(), ConversionFailure::Case::brokenTool);
        QVERIFY2(refused->second().startsWith(QLatin1String("in the engines' sandbox: "))
                     && refused->second().contains(QLatin1String("found-") + toolID),
                 qPrintable(refused->second()));
    }

    void runTool_data()
    {
        // Runs meant to finish get a timeout no busy machine reaches.
        QTest::addColumn<QString>("body");
        // Timeouts are given in seconds.
        QTest::addColumn<double>("timeout");
        QTest::addColumn<std::optional<ConversionFailure>>("failure");
        QTest::newRow("exit 0") << "echo done" << 60.0 << std::optional<ConversionFailure>();
        // On TERM the script exits 0, yet the run still counts as timed out after one second.
        // FFmpeg is the display name in the failure.
        QTest::newRow("timed out, exit 0") << "sleep 30 & trap 'exit 0' TERM; wait" << 1.0
                                           << std::optional(ConversionFailure::timedOut("FFmpeg"));
        // A dyld line other than "Library not loaded" becomes the broken-tool detail word for
        // word.
        QTest::newRow("dyld without Library not loaded")
            << "echo 'dyld[9]: symbol not found' >&2; exit 1" << 60.0
            << std::optional(ConversionFailure::brokenTool("ffmpeg", "dyld[9]: symbol not found"));
        QTest::newRow("linux loader")
            << "echo 'ffmpeg: error while loading shared libraries: libx.so.1: cannot open' >&2; exit 127" << 60.0
            << std::optional(ConversionFailure::brokenTool("ffmpeg", "missing library libx.so.1"));
        // Eight lines go to stderr; the failure keeps only the last six, e3 through e8, joined by
        // newlines.
        QTest::newRow("other failure")
            << "for i in 1 2 3 4 5 6 7 8; do echo \"e$i\" >&2; done; exit 2" << 60.0
            << std::optional(ConversionFailure::commandFailed("FFmpeg", "e3\ne4\ne5\ne6\ne7\ne8"));
    }
    void runTool()
    {
        QFETCH(QString, body);
        QFETCH(double, timeout);
        QFETCH(std::optional<ConversionFailure>, failure);
        QStringList logged;
        StepContext context;
        // Only ffmpeg gets a path, and runTool reads it from context.toolPaths.
        context.toolPaths = {{"ffmpeg", tool(QStringLiteral("run-ffmpeg"), body)}};
        // Collects every line runTool logs.
        context.log = [&](const QString &line) { logged << line; };
        CommandResult result;
        QCOMPARE(failureOf([&] {
                     result = ConversionEngine::runTool(QStringLiteral("ffmpeg"), {"-i", "a b"}, context, timeout);
                 }),
                 failure);
        // Each run logs exactly one line, the id and arguments joined by spaces, with "a b" left
        // unquoted.
        QCOMPARE(logged, QStringList{"ffmpeg -i a b"});
        // Output is checked only for runs that succeed, and the newline after "done" is expected
        // to be gone.
        if (!failure)
            QCOMPARE(result.output, QStringLiteral("done"));
    }

    void runToolLogsOnceAndPassesCancellation()
    {
        QStringList logged;
        StepContext context;
        context.log = [&](const QString &line) { logged << line; };
        context.toolPaths = {{"zip", m_root.filePath("missing")}};
        // The last argument replaces the logged command line, and that line is logged even though
        // zip is missing.
        QCOMPARE(failureOf([&] { ConversionEngine::runTool("zip", {"-q"}, context, {}, {}, {}, QString("zip short")); }),
                 std::optional(ConversionFailure::missingTool("zip", kInstallHint)));
        QCOMPARE(logged, QStringList{"zip short"});

        // An empty log line logs nothing.
        logged.clear();
        // This script's only effect is the marker, which shows that it ran.
        context.toolPaths = {{"zip", tool(QStringLiteral("quiet"), "touch '" + marker("cancel") + "'")}};
        ConversionEngine::runTool("zip", {}, context, {}, {}, {}, QString());
        QVERIFY(logged.isEmpty());
        // The marker proves the run happened. Removing it lets the cancelled run below be checked.
        QVERIFY(QFile::remove(marker("cancel")));

        std::stop_source stop;
        stop.request_stop();
        // With the stop requested before the call, runTool throws CancellationError and never
        // starts the script.
        context.stopToken = stop.get_token();
        QVERIFY_THROWS_EXCEPTION(CancellationError, ConversionEngine::runTool("zip", {}, context));
        QVERIFY(!QFile::exists(marker("cancel")));
    }
};

QTEST_GUILESS_MAIN(TestToolDiscovery)
#include "tst_tooldiscovery.moc"
