// The child-process runner with real child processes: line cutting, exit
// codes, timeouts, cancellation, draining, environment and the digests.
#include "core/process/ChildEnvironment.h"
#include "core/process/CommandRunner.h"
#include "core/Errors.h"
#include "support/ProcessMemory.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <fcntl.h>
#include <latch>
#include <mutex>
#include <thread>
#include <unistd.h>

// Drives CommandRunner against real /bin/sh children and checks what comes back: the lines handed
// to callbacks, the kept output and error text, exit codes, timeouts, cancellation and the
// stopping of process groups. Most cases go through runScript, which runs a script with sh -c and
// passes extra words as positional arguments, while LineLog gathers callback lines under a mutex.
// The environment cases check ChildEnvironment's derive, confine, engine and user sets, and the
// start-up cases check descriptors, signal state, memory bounds and errors from programs that
// cannot start. The table-driven cases at the end check the pure text functions startupProblem and
// summarize, which take CommandResult as a QTest column type and so need this metatype
// registration.
Q_DECLARE_METATYPE(CommandResult)

namespace {

// An absolute path, so resolveExecutable hands it back unchanged, as the resolveExecutable case
// checks.
const QString kShell = QStringLiteral("/bin/sh");

// Collects the lines a callback receives, from any thread.
struct LineLog {
    // Taken for each append; the lines are read only after the run has returned, when no callback
    // can still be running.
    std::mutex lock;
    QStringList lines;
    CommandRunner::LineCallback callback()
    {
        // The lambda captures this, so the LineLog must outlive every run given its callback; each
        // use here keeps it on the stack of the same method as the run.
        return [this](const QString &line) {
            std::lock_guard guard(lock);
            lines.append(line);
        };
    }
};

CommandResult runScript(const QString &script, std::optional<double> timeout = std::nullopt,
                        CommandRunner::LineCallback out = {}, CommandRunner::LineCallback err = {},
                        std::stop_token stop = {}, const QStringList &extra = {})
{
    // With sh -c the word after the script becomes $0 and each word of extra becomes $1, $2 and so
    // on; the cancellation cases pass a file path this way as "$1".
    return CommandRunner::run(kShell, QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + extra,
                              timeout, std::move(out), std::move(err), stop);
}

// A process that no longer runs (gone, or a zombie waiting to be reaped).
bool processGone(pid_t pid)
{
    // Reads the Linux process status line; if the file cannot be opened the process is taken as
    // fully gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself hold ')', so the last one is searched;
    // the state letter comes two characters later, after ") ", and Z marks a zombie.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Fills the result in its member order: exit code, output, error, timed-out flag.
CommandResult result(int code, const QString &output, const QString &error, bool timedOut = false)
{
    return CommandResult{code, output, error, timedOut};
}

} // namespace

class TestCommandRunner : public QObject {
    Q_OBJECT

private slots:
    // Only ChildEnvironment::user() passes this variable on; the engine environments must not show
    // it, which userEnvironmentPassesToShells checks from both sides.
    void initTestCase()
    {
        // Before the first child: the environments are made once.
        qputenv("VELMORA_RUNNER_TOKEN", "token-5KQ");
    }

    // An engine sees the search path and the locale, plus what its step
    // adds; a shell of the user's session sees the user's environment.
    void childEnvironments_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("names");
        // An engine child gets exactly these three names; the private-folder row adds HOME and
        // TMPDIR, pointed by engineAt at the temporary folder.
        const QStringList engine = {"LANG", "LC_CTYPE", "PATH"};
        QTest::newRow("engine") << "engine" << engine;
        QTest::newRow("engine with a private folder") << "private" << (engine + QStringList{"HOME", "TMPDIR"});
    }
    void childEnvironments()
    {
        QFETCH(QString, environment);
        QFETCH(QStringList, names);
        QTemporaryDir folder;
        // The shell sets PWD on its own; it and PERL5LIB are removed from the listing so only the
        // other names are compared.
        const QString script = QStringLiteral("env | cut -d= -f1 | grep -v '^PWD$' | grep -v '^PERL5LIB$' | sort");
        const QStringList arguments = {QStringLiteral("-c"), script};
        // The plain row uses run's default environment; the other passes engineAt(folder.path())
        // explicitly.
        const CommandResult r = environment == "engine"
            ? CommandRunner::run(kShell, arguments)
            : CommandRunner::run(kShell, arguments, std::nullopt, {}, {}, {}, ChildEnvironment::engineAt(folder.path()));
        names.sort();
        // The kept output has no trailing line break, so splitting yields just the names with no
        // empty last entry.
        QCOMPARE(r.output.split('\n'), names);
    }
    void userEnvironmentPassesToShells()
    {
        const CommandResult r = CommandRunner::run(kShell, {QStringLiteral("-c"), QStringLiteral("printf %s \"$VELMORA_RUNNER_TOKEN\"")},
                                                   std::nullopt, {}, {}, {}, ChildEnvironment::user());
        QCOMPARE(r.output, QStringLiteral("token-5KQ"));
        // The default environment of a run does not carry the token, so the user's variables stay
        // out of engine children.
        QVERIFY(!runScript(QStringLiteral("env")).output.contains(QStringLiteral("token-5KQ")));
    }
    void confineKeepsTheAllowList()
    {
        // LC_ALL, HOME, the credential variable and LD_PRELOAD are removed; PATH, LANG, LC_CTYPE
        // and PERL5LIB are the ones kept.
        const ChildEnvironment::Variables derived = {{"PATH", "/bin"}, {"LANG", "C.UTF-8"}, {"LC_CTYPE", "C.UTF-8"},
                                                     {"LC_ALL", "C"}, {"HOME", "/h"}, {"AWS_SECRET_ACCESS_KEY", "k"},
                                                     {"LD_PRELOAD", "/x.so"}, {"PERL5LIB", "/p"}};
        const ChildEnvironment::Variables expected = {{"PATH", "/bin"}, {"LANG", "C.UTF-8"}, {"LC_CTYPE", "C.UTF-8"},
                                                      {"PERL5LIB", "/p"}};
        QCOMPARE(ChildEnvironment::confine(derived), expected);
    }

    void linesAreCutAtCarriageReturnAndLineFeed()
    {
        LineLog out, err;
        // Standard output holds a CRLF break, a lone CR and an unterminated last line, each giving
        // one line; standard error starts with two empty lines, which reach no callback.
        const CommandResult r = runScript(QStringLiteral("printf 'a\\r\\nb\\rc'; printf '\\n\\nx\\r\\ny' >&2"),
                                          std::nullopt, out.callback(), err.callback());
        QCOMPARE(out.lines, QStringList({"a", "b", "c"}));
        QCOMPARE(err.lines, QStringList({"x", "y"}));
        QCOMPARE(r.output, QStringLiteral("a\r\nb\rc"));
        // The kept text keeps its inner separators as sent but loses the leading line breaks, so
        // it is trimmed at its ends.
        QCOMPARE(r.error, QStringLiteral("x\r\ny"));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.timedOut);
    }

    void invalidUtf8IsRepairedAndItsLineDropped()
    {
        LineLog out;
        // The callback gets " ok " untouched; the line with the invalid byte is dropped, and so is
        // the unterminated "end " whose multibyte sequence is cut short.
        const CommandResult r = runScript(QStringLiteral("printf ' ok \\n\\377bad\\nend \\342\\202'"), std::nullopt,
                                          out.callback());
        QCOMPARE(out.lines, QStringList({" ok "}));
        // In the kept text the leading space is trimmed and each invalid byte becomes U+FFFD
        // instead of being dropped.
        QVERIFY(r.output.startsWith(QStringLiteral("ok \n\uFFFDbad\nend ")));
        QVERIFY(r.output.endsWith(QChar(0xFFFD)));
    }

    void largeOutputIsKeptWhole()
    {
        // 300000 bytes with no line break, kept in full as one piece of output.
        const CommandResult r = runScript(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x"));
        QCOMPARE(r.output.size(), 300000);
    }

    // Output that goes only to the line callback reaches it whole and is
    // not held as well: a long listing is read once.
    void unkeptOutputGoesOnlyToTheCallback()
    {
        LineLog out;
        ChildOptions options;
        // With keepsOutput off, standard output goes only to the callback; standard error is still
        // kept.
        options.keepsOutput = false;
        const CommandResult r = CommandRunner::run(
            kShell, {"-c", "seq 1 200000; echo said >&2", "sh"}, std::nullopt, out.callback(), {}, {},
            ChildEnvironment::engine(), options);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output, QString());
        QCOMPARE(r.error, QStringLiteral("said"));
        // All 200000 lines arrive, first and last in order, though none is held in the result.
        QCOMPARE(out.lines.size(), 200000);
        QCOMPARE(out.lines.first(), QStringLiteral("1"));
        QCOMPARE(out.lines.last(), QStringLiteral("200000"));
    }

    // A program that floods its standard error (a warning for every part
    // of a file made of millions) leaves the run holding only the beginning
    // and the end of what it said, as whole lines, in bounded memory.
    void floodedErrorKeepsItsBeginningAndEnd()
    {
        // The peak resident size is reset so that VmHWM afterwards measures only what this run
        // grew.
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmHWM");
        // 2500000 lines of 27 bytes each are 67.5 MB on standard error, between one first and one
        // last line.
        const CommandResult r = runScript(QStringLiteral(
            "{ echo first; yes 'a warning of one more part' | head -n 2500000; echo last; } >&2; echo done"));
        const qint64 grownKilobytes = statusKilobytes("VmHWM") - before;
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output, QStringLiteral("done"));
        QVERIFY(r.error.startsWith(QStringLiteral("first\na warning of one more part\n")));
        QVERIFY(r.error.endsWith(QStringLiteral("\na warning of one more part\nlast")));
        // The dropped middle is marked by a line holding only an ellipsis, between whole lines.
        QVERIFY(r.error.contains(QStringLiteral("part\n\u2026\na warning")));
        // 4 << 20 is 4194304 characters, a small part of the 67.5 MB sent.
        QVERIFY2(r.error.size() <= 4 << 20, qPrintable(QString::number(r.error.size())));
        // Peak growth must stay under 48 MiB, below the size of the stream, so the run cannot have
        // held it all.
        QVERIFY2(grownKilobytes < 48 * 1024, qPrintable(QString::number(grownKilobytes) + " KiB more"));
    }

    // A line too long to be one (megabytes without a line break) is not
    // handed out, and is not held while it lasts; the lines around it are.
    void overlongLineIsDropped()
    {
        LineLog out;
        ChildOptions options;
        options.keepsOutput = false;
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmHWM");
        // 67108864 bytes are a 64 MiB line; printf ends it with a break, then sends "after" and an
        // unterminated "end", which still reach the callback.
        const CommandResult r = CommandRunner::run(
            kShell, {"-c", "echo before; head -c 67108864 /dev/zero | tr '\\0' x; printf '\\nafter\\nend'", "sh"},
            std::nullopt, out.callback(), {}, {}, ChildEnvironment::engine(), options);
        const qint64 grownKilobytes = statusKilobytes("VmHWM") - before;
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(out.lines, QStringList({"before", "after", "end"}));
        // Growth under 16 MiB, a quarter of the line, shows the line was not held while it lasted.
        QVERIFY2(grownKilobytes < 16 * 1024, qPrintable(QString::number(grownKilobytes) + " KiB more"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit 3") << "exit 3" << 3;
        // A child killed by a signal reports 128 plus its number: 128 + 9 = 137.
        QTest::newRow("SIGKILL") << "kill -KILL $$" << 137;
        // 128 + 15 = 143 for SIGTERM.
        QTest::newRow("SIGTERM") << "kill -TERM $$" << 143;
        QTest::newRow("success") << "true" << 0;
    }
    void exitCodes()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QCOMPARE(runScript(script).exitCode, exitCode);
    }

    void childStartsInItsOwnGroupWithNullInputAndNoStrayDescriptors()
    {
        // A descriptor of ours without close-on-exec must not reach the child.
        const int stray = open("/dev/null", O_RDONLY);
        // Above 2, so it is not one of the standard descriptors and its absence below means
        // something.
        QVERIFY(stray > 2);
        // cat ends at once only when its input is already at its end, as null input is; field 5 of
        // the shell's stat line is its process group, and the glob lists the shell's own
        // descriptors.
        const CommandResult r = runScript(QStringLiteral(
            "cat; echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\"; for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done"));
        close(stray);
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.output.split(QLatin1Char('\n'));
        const QStringList ids = lines.first().split(QLatin1Char(' '));
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(0), ids.at(1)); // group id is the child's own id
        // The inherited descriptor number must not be open in the shell, while descriptor 0 is.
        QVERIFY(!lines.mid(1).contains(QString::number(stray)));
        QVERIFY(lines.mid(1).contains(QStringLiteral("0")));
    }

    void childGetsTheChildEnvironment()
    {
        const CommandResult r = runScript(QStringLiteral("printf '%s\\n%s\\n%s' \"$PATH\" \"$LANG\" \"$LC_CTYPE\""));
        const auto &env = CommandRunner::childEnvironment();
        // A run given no environment uses childEnvironment(), so the child's values must match it
        // exactly.
        QCOMPARE(r.output, env.value("PATH") + '\n' + env.value("LANG") + '\n' + env.value("LC_CTYPE"));
        QVERIFY(!env.value("LANG").isEmpty());
    }

    // The bound holds in the child and whatever it starts, the kind chosen
    // decides which limit; the child cannot raise it again.
    void memoryBoundHoldsInTheChild_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("limitOption");
        QTest::newRow("data") << int(MemoryBound::Kind::data) << "-d";
        QTest::newRow("address space") << int(MemoryBound::Kind::addressSpace) << "-v";
    }
    void memoryBoundHoldsInTheChild()
    {
        QFETCH(int, kind);
        QFETCH(QString, limitOption);
        ChildOptions options;
        // 300 << 20 is 314572800 bytes; ulimit reports KiB, and 314572800 / 1024 = 307200.
        options.memoryBound = MemoryBound{MemoryBound::Kind(kind), quint64(300) << 20};
        // Prints the soft limit, the hard limit and a nested shell's soft limit; raising the soft
        // limit to unlimited fails, so "raised" never prints and exactly three lines come back.
        const QString script = QStringLiteral("ulimit -S %1; ulimit -H %1; sh -c 'ulimit -S %1'; ulimit -S %1 unlimited "
                                              "2>/dev/null && echo raised")
                                   .arg(limitOption);
        const CommandResult result = CommandRunner::run("/bin/sh", {"-c", script}, std::nullopt, {}, {}, {}, ChildEnvironment::engine(), options);
        QCOMPARE(result.output.split('\n'), QStringList({"307200", "307200", "307200"}));
    }

    // A child that asks for more than its bound fails instead of growing.
    void childAllocatingPastItsBoundFails()
    {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        ChildOptions options;
        options.memoryBound = MemoryBound{MemoryBound::Kind::data, quint64(256) << 20};
        // 1 << 30 is 1073741824 bytes, four times the 256 MiB bound.
        const QStringList arguments = {"-c", "b = bytearray(1 << 30); print(len(b))"};
        // The unbounded run shows the allocation itself succeeds here, so the failure below comes
        // from the bound.
        QCOMPARE(CommandRunner::run(python, arguments).output, QStringLiteral("1073741824"));
        const CommandResult bounded = CommandRunner::run(python, arguments, std::nullopt, {}, {}, {}, ChildEnvironment::engine(), options);
        QVERIFY(bounded.exitCode != 0);
        QVERIFY2(bounded.error.contains("MemoryError"), qPrintable(bounded.error));
    }

    void variablesAreAddedForOneRun()
    {
        const ChildEnvironment environment =
            ChildEnvironment::engineWith({{"VELMORA_ONE_RUN", "set"}, {"PATH", "/only/here"}});
        const QString script = QStringLiteral("echo \"$VELMORA_ONE_RUN|$PATH\"");
        QCOMPARE(CommandRunner::run("/bin/sh", {"-c", script}, std::nullopt, {}, {}, {}, environment).output,
                 QStringLiteral("set|/only/here"));
        // The added variables and the PATH override belong only to that environment object; a
        // later plain run does not see them.
        QVERIFY(!CommandRunner::run("/bin/sh", {"-c", script}).output.startsWith("set|"));
    }

    void timeoutStopsAProgramIgnoringTerm()
    {
        // Long enough for a busy machine to start the shell and set the trap.
        const CommandResult r = runScript(QStringLiteral("trap '' TERM; echo started; sleep 30"), 5.0);
        // SIGTERM is ignored, so the child ends by SIGKILL (137), and the line printed before it
        // is still kept.
        QVERIFY(r.timedOut);
        QCOMPARE(r.exitCode, 137);
        QCOMPARE(r.output, QStringLiteral("started"));
    }

    void timeoutDoesNothingAfterExit()
    {
        // The timer gives up once the child has exited, so a long one costs nothing.
        const CommandResult r = runScript(QStringLiteral("exit 4"), 60.0);
        // Exit code 4 comes back as given, with the flag off; the run does not sit out the 60
        // seconds.
        QVERIFY(!r.timedOut);
        QCOMPARE(r.exitCode, 4);
    }

    void cancellationStopsTheWholeGroupAndThrows()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("grandchild"));
        std::stop_source stop;
        LineLog out;
        bool cancelled = false;
        // The background sleep writes its process id to the file named by "$1" so the group's fate
        // can be checked afterwards.
        try {
            // The child exits 0 on SIGTERM: the run must still count as cancelled.
            runScript(QStringLiteral("sleep 30 & echo $! > \"$1\"; trap 'exit 0' TERM; echo ready; wait"),
                      std::nullopt,
                      [&](const QString &line) {
                          // The stop is requested from inside the line callback, only after
                          // "ready", when the trap is already set.
                          if (line == QLatin1String("ready"))
                              stop.request_stop();
                      },
                      {}, stop.get_token(), {pidFile});
        } catch (const CancellationError &) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        QVERIFY(grandchild > 0);
        // The grandchild is never signalled by the script itself, so its end within 30000 ms shows
        // the whole group was stopped.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 30000);
    }

    void cancelledBeforeStartSpawnsNothing()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("marker"));
        std::stop_source stop;
        // The stop is requested before the run is asked for.
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 runScript(QStringLiteral("touch \"$1\""), std::nullopt, {}, {}, stop.get_token(),
                                           {marker}));
        // No marker means the shell never ran the script.
        QVERIFY(!QFile::exists(marker));
    }

    void resultArrivesWhileGrandchildHoldsOutput()
    {
        LineLog out;
        // The background sleep inherits the standard output pipe and keeps it open for 60 seconds
        // after the shell exits.
        const CommandResult r = runScript(QStringLiteral("sleep 60 & echo $!; echo done"), std::nullopt,
                                          out.callback());
        const QStringList lines = r.output.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        const pid_t grandchild = lines.first().toInt();
        QVERIFY(grandchild > 0);
        // The result came while the grandchild still held the output open.
        const bool stillRunning = !processGone(grandchild);
        // Killed before the check is asserted, so it never outlives the case even when the check
        // fails.
        kill(grandchild, SIGKILL);
        QVERIFY2(stillRunning, "the run waited for the grandchild");
        QCOMPARE(lines.last(), QStringLiteral("done"));
        // The last line also reached the callback before the run returned.
        QCOMPARE(out.lines.last(), QStringLiteral("done"));
    }

    void terminateAllProcessGroupsStopsRunningChildren()
    {
        // Each script counts down once on "ready", so wait returns only when both children have
        // started.
        std::latch started(2);
        auto onReady = [&](const QString &line) {
            if (line == QLatin1String("ready"))
                started.count_down();
        };
        CommandResult polite, stubborn;
        std::thread first([&] { polite = runScript(QStringLiteral("echo ready; sleep 30"), std::nullopt, onReady); });
        std::thread second([&] {
            stubborn = runScript(QStringLiteral("trap '' TERM; echo ready; sleep 30"), std::nullopt, onReady);
        });
        started.wait();
        // With a one-second grace the plain sleeper dies from SIGTERM, and the one ignoring it is
        // killed afterwards.
        CommandRunner::terminateAllProcessGroups(1.0);
        first.join();
        second.join();
        QCOMPARE(polite.exitCode, 143);
        QCOMPARE(stubborn.exitCode, 137);
        // Nothing left to stop: returns at once.
        CommandRunner::terminateAllProcessGroups(1.0);
    }

    void missingExecutableThrowsNoSuchFile()
    {
        try {
            CommandRunner::run(QStringLiteral("velmora-no-such-program"), {});
            QFAIL("no error");
        } catch (const PlatformError &error) {
            // A bare name found nowhere on the child PATH fails with ENOENT.
            QCOMPARE(error.posixCode(), ENOENT);
        }
    }

    // A file that is executable but no program fails to start with the
    // system's error, as a spawn would report it, and leaves no child.
    void programThatCannotStartThrowsItsError()
    {
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A short file, given only owner read and execute permission below, which the system
        // refuses to run.
        file.write(QByteArray("\x7f\x45\x4c\x46 not really", 16));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        try {
            CommandRunner::run(junk, {});
            QFAIL("no error");
        } catch (const PlatformError &error) {
            // The error is the system's own ENOEXEC, reported as a PlatformError.
            QCOMPARE(error.posixCode(), ENOEXEC);
        }
        // waitpid(-1) with WNOHANG fails with ECHILD only when this process has no child at all,
        // running or unreaped.
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
    }

    // Whatever this program blocks or ignores, the child starts with every
    // signal at its default and none blocked, and with only the three
    // standard descriptors.
    void childStartsClean()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        // SIGPIPE is ignored in this process before the run, so an inherited disposition would
        // show in SigIgn.
        QCOMPARE(::sigaction(SIGPIPE, &ignore, &previous), 0);
        sigset_t blocked, before;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        // SIGUSR1 is blocked in the calling thread; an inherited mask would show in SigBlk.
        pthread_sigmask(SIG_BLOCK, &blocked, &before);
        const CommandResult result = CommandRunner::run(
            kShell, {QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd; grep -E '^Sig(Blk|Ign):' /proc/self/status")});
        // Both are put back right after the run, so later cases start from the previous mask and
        // disposition.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::sigaction(SIGPIPE, &previous, nullptr);
        QCOMPARE(result.exitCode, 0);
        // Exactly descriptors 0, 1 and 2, and both hex masks all zero.
        QCOMPARE(result.output.split(QLatin1Char('\n')),
                 (QStringList{"0", "1", "2", "SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000"}));
    }

    void resolveExecutable()
    {
        QTemporaryDir dir;
        // Created without execute permission.
        const QString plain = dir.filePath(QStringLiteral("plain"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto code = [](const QString &name) {
            try {
                CommandRunner::resolveExecutable(name);
                return 0;
            } catch (const PlatformError &error) {
                return error.posixCode();
            }
        };
        // A file that exists but is not executable reports ENOENT, the same as a name found
        // nowhere.
        QCOMPARE(code(plain), ENOENT);
        QCOMPARE(code(QStringLiteral("velmora-no-such-program")), ENOENT);
        QCOMPARE(CommandRunner::resolveExecutable(kShell), kShell);
        // A bare name: the first executable of that name along the child PATH.
        QString expected;
        // Builds the expected path the same way: the first directory of the child PATH where
        // access reports sh executable.
        for (const QString &d : ChildEnvironment::searchDirectories(CommandRunner::childEnvironment()))
            if (expected.isEmpty() && access(QFile::encodeName(d + "/sh").constData(), X_OK) == 0)
                expected = d + "/sh";
        QCOMPARE(CommandRunner::resolveExecutable(QStringLiteral("sh")), expected);
    }

    void deriveEnvironment_data()
    {
        using Vars = ChildEnvironment::Variables;
        QTest::addColumn<Vars>("inherited");
        QTest::addColumn<Vars>("expected");
        // The fixed list of extra directories, in the order derive puts them first.
        const QString brew = "/opt/homebrew/bin:/opt/homebrew/sbin:/home/linuxbrew/.linuxbrew/bin:"
                             "/home/linuxbrew/.linuxbrew/sbin:/usr/local/bin:/usr/local/sbin";
        const Vars locale{{"LANG", "L"}, {"LC_CTYPE", "L"}};
        // Adds the locale defaults only where the row's expectation does not already set them.
        auto with = [&](Vars v) {
            for (auto it = locale.cbegin(); it != locale.cend(); ++it)
                if (!v.contains(it.key()))
                    v.insert(it.key(), it.value());
            return v;
        };
        // No PATH at all gives the extra directories followed by the four system ones.
        QTest::newRow("PATH absent") << Vars{} << with({{"PATH", brew + ":/usr/bin:/bin:/usr/sbin:/sbin"}});
        // An empty PATH gives only the extra directories.
        QTest::newRow("PATH empty") << Vars{{"PATH", ""}} << with({{"PATH", brew}});
        // Empty entries are dropped, the directories already there stay in place, and the missing
        // extras are put in front in their fixed order.
        QTest::newRow("present directories keep their place")
            << Vars{{"PATH", "/usr/bin::/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:"}}
            << with({{"PATH", "/opt/homebrew/bin:/opt/homebrew/sbin:/home/linuxbrew/.linuxbrew/sbin:"
                              "/usr/local/sbin:/usr/bin:/usr/local/bin:/home/linuxbrew/.linuxbrew/bin"}});
        // An empty LANG takes the default "L"; the set LC_CTYPE and any other name pass unchanged.
        QTest::newRow("LANG empty, LC_CTYPE set, others pass")
            << Vars{{"PATH", brew}, {"LANG", ""}, {"LC_CTYPE", "de_DE.UTF-8"}, {"HOME", "/h"}}
            << Vars{{"PATH", brew}, {"LANG", "L"}, {"LC_CTYPE", "de_DE.UTF-8"}, {"HOME", "/h"}};
        QTest::newRow("LANG set, LC_CTYPE empty")
            << Vars{{"PATH", brew}, {"LANG", "fr_FR.UTF-8"}, {"LC_CTYPE", ""}}
            << Vars{{"PATH", brew}, {"LANG", "fr_FR.UTF-8"}, {"LC_CTYPE", "L"}};
    }
    void deriveEnvironment()
    {
        QFETCH(ChildEnvironment::Variables, inherited);
        QFETCH(ChildEnvironment::Variables, expected);
        QCOMPARE(ChildEnvironment::derive(inherited, QStringLiteral("L")), expected);
    }

    void defaultLocaleExists()
    {
        const QString locale = ChildEnvironment::defaultLocale();
        // The default is one of two names, and newlocale succeeding shows it is installed on this
        // system.
        QVERIFY(locale == QLatin1String("en_US.UTF-8") || locale == QLatin1String("C.UTF-8"));
        QVERIFY(newlocale(LC_ALL_MASK, locale.toLatin1().constData(), locale_t(nullptr)) != locale_t(nullptr));
    }

    void startupProblem_data()
    {
        QTest::addColumn<CommandResult>("result");
        QTest::addColumn<QString>("problem");
        // 200 clusters of a letter and a combining mark, 400 UTF-16 units.
        const QString accented = QString(QStringLiteral("e\u0301")).repeated(200);
        // The loader line is found after another line; the problem names the file after the last
        // slash, without the trailing tab.
        QTest::newRow("mac loader line after others")
            << result(134, "out", "first line\r\n  dyld[42]: Library not loaded: @rpath/lib/libx265.199.dylib\t")
            << "missing library libx265.199.dylib";
        // With no slash to cut at, the whole line is kept after the prefix.
        QTest::newRow("loader line without slash")
            << result(1, "", "Library not loaded: libz") << "missing library Library not loaded: libz";
        // The problem names just the library file from the long loader message.
        QTest::newRow("linux loader line")
            << result(127, "",
                      "ffmpeg: error while loading shared libraries: libavdevice.so.59: cannot open shared object "
                      "file: No such file or directory")
            << "missing library libavdevice.so.59";
        // The leading U+2028 and vertical tab are skipped; the kept 320 units are 160 two-unit
        // clusters. In the next row each "abcdefgh " is 9 characters, so index 160 = 17 × 9 + 7
        // falls on a letter and that partial word is dropped.
        QTest::newRow("long first line, grapheme clusters")
            << result(1, "", "\u2028\v" + accented) << accented.left(320) + QChar(0x2026);
        // The 161st character is the last letter of the 18th word.
        QTest::newRow("long first line, cut before a word")
            << result(1, "", QStringLiteral("abcdefgh ").repeated(30))
            << QStringLiteral("abcdefgh ").repeated(17).trimmed() + QChar(0x2026);
        // With no error text, the first non-blank output line is used, trimmed.
        QTest::newRow("output when error empty") << result(2, " \t out line \n", "") << "out line";
        // Exactly 160 characters fit and get no ellipsis.
        QTest::newRow("160 characters whole") << result(1, QString(160, 'x'), "") << QString(160, 'x');
        QTest::newRow("nothing, timed out") << result(137, "", "", true) << "did not answer in time";
        // An error of only whitespace counts as empty, so the exit code is reported.
        QTest::newRow("nothing") << result(1, "", " \t") << "exit code 1";
    }
    void startupProblem()
    {
        QFETCH(CommandResult, result);
        QFETCH(QString, problem);
        QCOMPARE(CommandRunner::startupProblem(result), problem);
    }

    void summarize_data()
    {
        QTest::addColumn<CommandResult>("result");
        QTest::addColumn<QString>("summary");
        QStringList ten;
        for (int i = 1; i <= 10; ++i)
            ten << QStringLiteral(" line %1\t").arg(i);
        // Blank lines between entries are dropped, each line is trimmed, and only the last six of
        // ten remain.
        QTest::newRow("last six of ten") << result(1, "out", ten.join("\n\n"))
                                         << "line 5\nline 6\nline 7\nline 8\nline 9\nline 10";
        // CRLF splits lines and the blank middle line is dropped; lines are joined with plain line
        // feeds.
        QTest::newRow("output when error empty") << result(1, "a\r\n \r\nb", "") << "a\nb";
        QTest::newRow("both empty") << result(9, "", "") << "exit code 9";
        // One 1000-character line with no space: exactly the last 700 are kept, with no ellipsis.
        QTest::newRow("last 700 characters") << result(1, "", QString(300, 'a') + QString(700, 'b'))
                                             << QString(700, 'b');
        QStringList words;
        // Each word is 7 characters; with 99 spaces they make 799, so the last 700 start at index
        // 99, inside word012 (96 to 102), and the tail begins at word013.
        for (int i = 0; i < 100; ++i)
            words << QStringLiteral("word%1").arg(i, 3, 10, QLatin1Char('0'));
        // 799 characters: the last 700 begin inside word012.
        QTest::newRow("tail starts at a word") << result(1, "", words.join(' '))
                                               << QStringLiteral("…") + words.mid(13).join(' ');
        // 40 words of 7 characters plus 39 spaces.
        const QString line = words.mid(0, 40).join(' ');  // 319 characters
        // Three lines are 959 characters, over 700; the last two are 639, so two whole lines are
        // kept with no ellipsis.
        QTest::newRow("whole lines go first") << result(1, "", QStringList{line, line, line}.join('\n'))
                                              << line + '\n' + line;
        // Exactly 700 characters are kept whole.
        QTest::newRow("exactly 700") << result(1, "", QString(700, 'c')) << QString(700, 'c');
    }
    void summarize()
    {
        QFETCH(CommandResult, result);
        QFETCH(QString, summary);
        // 6 is the most lines a summary may keep.
        QCOMPARE(CommandRunner::summarize(result, 6), summary);
    }
};

// Starts the cases without a GUI application, so they run where no display is available.
QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
