// What a wrapper script is taken to run, read from its text: only what its
// commands run, read in or give an interpreter, by a path the text settles;
// never a word of a comment, a message, a here-document, a pattern or an
// argument, nor a path through the home folder or a variable it never sets.
#include "core/process/WrapperScript.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test writes wrapper text into a temporary tools folder and compares WrapperScript::runs
// against the targets that initTestCase creates there.
class TestWrapperScript : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // All fake files live here, and results are reported relative to this folder.
    QString folder() const { return m_root.filePath(QStringLiteral("tools")); }

    // The executable flag decides whether a file can count as a program that is run.
    void write(const QString &name, const QByteArray &text, bool executable)
    {
        const QString path = QDir(folder()).filePath(name);
        writeFile(path, text);
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        QFile::setPermissions(path, permissions);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/libexec")));
        // real, note and libexec/real are the executable targets the rows point at.
        write(QStringLiteral("real"), "#!/bin/sh\nexit 0\n", true);
        write(QStringLiteral("note"), "#!/bin/sh\nexit 0\n", true);
        write(QStringLiteral("libexec/real"), "#!/bin/sh\nexit 0\n", true);
        // env.sh is not executable. It sets ENGINE relative to its own folder and is read in with
        // ".".
        write(QStringLiteral("env.sh"), "ENGINE=\"$(dirname \"$0\")/libexec/real\"\n", false);
        // real.sh is not executable, so naming it directly runs nothing; it counts only when given
        // to a shell.
        write(QStringLiteral("real.sh"), "exec \"${0%/*}/libexec/real\" \"$@\"\n", false);
        // Its content does not matter; the java -jar row only needs the file to exist.
        write(QStringLiteral("app.jar"), "PK", false);
    }

    void runs_data()
    {
        // @F@ stands for the wrapper's folder; each run is "kind name", the
        // name relative to that folder.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        // dir is the quoted shell text $(dirname "$0"), which gives the wrapper's own folder.
        const QString dir = QStringLiteral("\"$(dirname \"$0\")\"");
        QTest::newRow("comments") << "true # ; " + dir + "/note\n# it's @F@/note\nexec " + dir + "/real \"$@\""
                                 << QStringList{"program real"};
        QTest::newRow("message") << "echo \"run @F@/note first\" >&2; exec @F@/real" << QStringList{"program real"};
        QTest::newRow("here-document") << "cat <<'EOF'\n@F@/note\nEOF\ncat <<-EOF\n\t@F@/note\n\tEOF\nexec \"${0%/*}/real\""
                                       << QStringList{"program real"};
        QTest::newRow("argument of another command") << "test -x " + dir + "/note && exec " + dir + "/real"
                                                     << QStringList{"program real"};
        QTest::newRow("redirection") << "exec " + dir + "/real 2>" + dir + "/note" << QStringList{"program real"};
        QTest::newRow("case patterns") << "case \"$1\" in\n  @F@/note) exit 1 ;;\n  *) exec " + dir + "/real \"$@\" ;;\nesac"
                                       << QStringList{"program real"};
        QTest::newRow("look-up, not a run") << "command -v " + dir + "/note >/dev/null && exec " + dir + "/real"
                                            << QStringList{"program real"};
        // Paths through HOME, through ~ or through a variable copied from HOME are never counted.
        QTest::newRow("home folder") << "exec \"$HOME/real\"; exec ~/real; H=$HOME; exec \"$H/real\"" << QStringList{};
        QTest::newRow("variable it never sets") << "exec \"$TOOLS/real\"" << QStringList{};
        // real.sh lacks execute permission, so exec of it yields nothing.
        QTest::newRow("not executable") << "exec " + dir + "/real.sh" << QStringList{};
        // A command substitution runs its command, so note counts too, listed in text order.
        QTest::newRow("substitution runs") << "VERSION=$(" + dir + "/note --version)\nexec " + dir + "/real"
                                           << QStringList{"program note", "program real"};
        // Only the candidate inside the folder is expected; /nowhere/real would be dropped by the
        // folder filter in runs() in any case.
        QTest::newRow("candidates in a loop")
            << "for p in " + dir + "/libexec/real /nowhere/real; do [ -x \"$p\" ] && exec \"$p\" \"$@\"; done"
            << QStringList{"program libexec/real"};
        // Both branches of the if count. D is settled by cd and pwd on BASH_SOURCE, and env with
        // an assignment still leads to the program.
        QTest::newRow("branches") << "D=$(cd \"${BASH_SOURCE[0]%/*}\" && pwd)\nif [ -n \"$X\" ]; then R=$D/real; "
                                     "else R=$D/libexec/real; fi\nexec env LANG=C.UTF-8 \"$R\" \"$@\""
                                  << QStringList{"program real", "program libexec/real"};
        QTest::newRow("continued line") << "exec \\\n  " + dir + "/real \"$@\"" << QStringList{"program real"};
        // After cd into the wrapper's folder, a relative path resolves against that folder.
        QTest::newRow("relative to its folder") << "cd " + dir + " || exit\nexec ./libexec/real" << QStringList{"program libexec/real"};
        // The sourced file counts as a file read in, and the variable it sets settles which
        // program is run.
        QTest::newRow("settings read in") << ". " + dir + "/env.sh\nexec \"$ENGINE\" \"$@\""
                                          << QStringList{"file env.sh", "program libexec/real"};
        // A script given to sh counts as a shell script even without execute permission.
        QTest::newRow("script of a shell") << "exec sh -e " + dir + "/real.sh \"$@\"" << QStringList{"shell real.sh"};
        // Text given to sh -c is not followed, so note is not reported.
        QTest::newRow("text of a shell") << "exec sh -c '\"$0\"/note' " + dir << QStringList{};
        QTest::newRow("jar") << "exec java -Xmx1g -jar " + dir + "/app.jar \"$@\"" << QStringList{"file app.jar"};
    }
    void runs()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        // The wrapper sits in the folder itself, so dirname "$0" yields the folder.
        const QString wrapper = QDir(folder()).filePath(QStringLiteral("pandoc"));
        // @F@ is replaced by the absolute folder before the text is written.
        writeFile(wrapper, ("#!/bin/sh\n" + QString(script).replace(QStringLiteral("@F@"), folder()) + "\n").toUtf8());
        QStringList found;
        for (const WrapperScript::Run &run : WrapperScript::runs(wrapper)) {
            // Any path outside the folder is skipped.
            if (!run.path.startsWith(folder() + QLatin1Char('/')))
                continue; // the interpreter, /bin/sh
            const QString kind = run.kind == WrapperScript::Run::Kind::Program       ? QStringLiteral("program")
                                 : run.kind == WrapperScript::Run::Kind::ShellScript ? QStringLiteral("shell")
                                                                                     : QStringLiteral("file");
            // Kind plus relative path, e.g. "program libexec/real".
            found << kind + QLatin1Char(' ') + run.path.mid(folder().size() + 1);
        }
        QCOMPARE(found, expected);
    }

    // A shell script given to a shell is read without a shebang; another
    // script brings its interpreter alone, its text unread.
    void scriptsOfOtherLanguages()
    {
        // With true as the second argument, real.sh is read as shell text despite having no
        // shebang, and its exec gives libexec/real.
        QCOMPARE(WrapperScript::runs(QDir(folder()).filePath(QStringLiteral("real.sh")), true),
                 (QList<WrapperScript::Run>{{folder() + QStringLiteral("/libexec/real"), WrapperScript::Run::Kind::Program}}));
        // Without that argument, a file with no shebang yields no runs.
        QCOMPARE(WrapperScript::runs(QDir(folder()).filePath(QStringLiteral("real.sh"))), QList<WrapperScript::Run>());
        const QString python = QDir(folder()).filePath(QStringLiteral("wrapper.py"));
        // The shebang names real as the interpreter. Only that interpreter is reported; the execv
        // of note in the body is not read.
        writeFile(python, ("#!" + folder() + "/real\nimport os\nos.execv('" + folder() + "/note', [])\n").toUtf8());
        QCOMPARE(WrapperScript::runs(python),
                 (QList<WrapperScript::Run>{{folder() + QStringLiteral("/real"), WrapperScript::Run::Kind::Program}}));
    }
};

QTEST_GUILESS_MAIN(TestWrapperScript)
#include "tst_wrapperscript.moc"
