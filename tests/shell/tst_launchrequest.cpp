// The command line of a launch: files to queue and the screenshot options.
#include "shell/LaunchRequest.h"

#include <QTest>

// Feeds argument lists, with a program name put in front, to LaunchRequest::parse and checks five
// things: which arguments become local file URLs resolved against the given working folder, which
// mode help or version selects, the first unknown option, the screenshot folder and appearance,
// and how many leading words are left for the toolkit.
class TestLaunchRequest : public QObject {
    Q_OBJECT

private slots:
    // Rows hold the arguments without the program name, and the local paths expected after
    // resolving them against /home/user/Videos.
    void files_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("none") << QStringList{} << QStringList{};
        // Relative paths are joined to the working folder and cleaned, so "sub/../c.webm" becomes
        // /home/user/Videos/c.webm; absolute paths are kept, and the input order is preserved.
        QTest::newRow("relative and absolute, in order")
            << QStringList{"b.mp4", "/data/a.mov", "sub/../c.webm"}
            << QStringList{"/home/user/Videos/b.mp4", "/data/a.mov", "/home/user/Videos/c.webm"};
        // Only file URLs are kept, and they are percent-decoded, so "My%20Clip.mov" becomes "My
        // Clip.mov"; https and ftp URLs are dropped, and the plain name is resolved as a path.
        QTest::newRow("file URLs kept, others dropped")
            << QStringList{"https://example.org/clip.mp4", "file:///data/My%20Clip.mov", "ftp://host/x", "x.txt"}
            << QStringList{"/data/My Clip.mov", "/home/user/Videos/x.txt"};
        // A colon inside a bare name does not make it a URL, so the name is resolved as a relative
        // path.
        QTest::newRow("a colon is no scheme") << QStringList{"notes:draft.txt"} << QStringList{"/home/user/Videos/notes:draft.txt"};
        // The words after --render-screenshots and --appearance are taken as their values;
        // --verbose is unknown and is dropped from the files.
        QTest::newRow("options and their values are no files")
            << QStringList{"--render-screenshots", "shots", "--appearance", "light", "--verbose", "a.png"}
            << QStringList{"/home/user/Videos/a.png"};
        // After the separator, a URL is a relative path, and cleaning that path collapses its
        // double slash into one.
        QTest::newRow("after -- every argument is a path")
            << QStringList{"--", "--appearance", "-x.png", "https://example.org/y"}
            << QStringList{"/home/user/Videos/--appearance", "/home/user/Videos/-x.png", "/home/user/Videos/https:/example.org/y"};
        // After the separator, the flag takes no value, so both "x" and the flag itself become
        // files.
        QTest::newRow("after -- the screenshot flag is a path")
            << QStringList{"--", "--render-screenshots", "x"}
            << QStringList{"/home/user/Videos/--render-screenshots", "/home/user/Videos/x"};
        // A shell pattern's thousands of files are read in slices side by
        // side: each keeps its place, what is dropped leaves no gap.
        QStringList many, manyFiles;
        // Of the 9000 names, the nine where i % 1000 is 999 become https URLs and are dropped, the
        // nine where it is 500 become file URLs under /data, and the other 8982 are relative,
        // which leaves 8991 expected paths in input order.
        for (int i = 0; i < 9000; ++i) {
            const QString name = QStringLiteral("clip-%1.mov").arg(i);
            if (i % 1000 == 999) {
                many << QStringLiteral("https://example.org/") + name;
            } else if (i % 1000 == 500) {
                many << QStringLiteral("file:///data/") + name;
                manyFiles << QStringLiteral("/data/") + name;
            } else {
                many << name;
                manyFiles << QStringLiteral("/home/user/Videos/") + name;
            }
        }
        QTest::newRow("thousands, in order") << many << manyFiles;
    }

    void files()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        // parse takes the program name as the first element, so each row puts it in front.
        arguments.prepend(QStringLiteral("velmora"));
        QStringList paths;
        for (const QUrl &url : LaunchRequest::parse(arguments, QStringLiteral("/home/user/Videos")).files) {
            // Every result must be a local file URL, including those made from relative names.
            QVERIFY(url.isLocalFile());
            paths.append(url.toLocalFile());
        }
        QCOMPARE(paths, files);
    }

    void modeAndUnknownOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("unknown");  // empty: none
        QTest::addColumn<QStringList>("files");

        using Mode = LaunchRequest::Mode;
        QTest::newRow("files only") << QStringList{"a.png"} << int(Mode::run) << QString() << QStringList{"/w/a.png"};
        // --help after a file still selects help mode, and the file is still collected.
        QTest::newRow("--help") << QStringList{"a.png", "--help"} << int(Mode::help) << QString()
                                << QStringList{"/w/a.png"};
        QTest::newRow("-h") << QStringList{"-h"} << int(Mode::help) << QString() << QStringList{};
        QTest::newRow("--version") << QStringList{"--version"} << int(Mode::version) << QString() << QStringList{};
        // Of help and version, whichever comes first wins: -v before --help gives version.
        QTest::newRow("first of help and version") << QStringList{"-v", "--help"} << int(Mode::version) << QString()
                                                   << QStringList{};
        // Only the first unknown option is reported; the later "-x" is dropped as well and does
        // not become a file.
        QTest::newRow("the first unknown is named")
            << QStringList{"--verbose", "a.png", "-x"} << int(Mode::run) << "--verbose" << QStringList{"/w/a.png"};
        // A lone dash is reported as unknown and does not become a file.
        QTest::newRow("a lone dash is unknown") << QStringList{"-"} << int(Mode::run) << "-" << QStringList{};
        // The word after each of these two options is its value even when it starts with a dash,
        // so nothing here is unknown.
        QTest::newRow("a value is no option") << QStringList{"--render-screenshots", "-out", "--appearance", "-dark"}
                                              << int(Mode::run) << QString() << QStringList{};
        QTest::newRow("after -- nothing is an option")
            << QStringList{"--", "--help", "-x.png"} << int(Mode::run) << QString()
            << QStringList{"/w/--help", "/w/-x.png"};
        // The toolkit's options are accepted with one or two dashes, and the words after those
        // that take a value are skipped rather than becoming files.
        QTest::newRow("the toolkit's options and values")
            << QStringList{"-platform", "offscreen", "--style", "Fusion", "-reverse", "a.png"} << int(Mode::run)
            << QString() << QStringList{"/w/a.png"};
        // Qt reads these itself: none of them, nor their values, ends the launch
        // or becomes a file.
        QTest::newRow("the toolkit's options with '='")
            << QStringList{"-style=Fusion", "--stylesheet=/s/dark.qss", "-qmljsdebugger=port:3768,block", "a.png"}
            << int(Mode::run) << QString() << QStringList{"/w/a.png"};
        // These options take no value, so "a.png" right after them is still a file.
        QTest::newRow("the toolkit's options alone")
            << QStringList{"-testability", "--widgetcount", "-nograb", "-dograb", "-reverse", "-qdebug", "a.png"}
            << int(Mode::run) << QString() << QStringList{"/w/a.png"};
        // Each of these options takes the word after it as its value.
        QTest::newRow("the toolkit's options with a value")
            << QStringList{"-stylesheet", "s.qss", "-qmljsdebugger", "port:3768", "--qwindowtitle", "T", "-qwindowicon",
                           "i.png", "-plugin", "evdevtablet", "-platformtheme", "gtk3", "-session", "s1", "a.png"}
            << int(Mode::run) << QString() << QStringList{"/w/a.png"};
        // The X11 options take values such as ":1" and "0x21", and those values are skipped too.
        QTest::newRow("the X11 options and values")
            << QStringList{"-display", ":1", "--geometry", "800x600", "-title", "T", "-icon", "i.png", "-name", "n",
                           "-visual", "0x21", "a.png"}
            << int(Mode::run) << QString() << QStringList{"/w/a.png"};
        // The '=' form is accepted only for an option that takes a value: -platform=xcb passes,
        // while -reverse=1 is reported as the unknown option.
        QTest::newRow("'=' only where the toolkit reads it")
            << QStringList{"-reverse=1", "-platform=xcb", "a.png"} << int(Mode::run) << "-reverse=1"
            << QStringList{"/w/a.png"};
        // An option that takes a value but comes last, with nothing after it, causes no error and
        // no unknown option.
        QTest::newRow("a toolkit option's value last")
            << QStringList{"a.png", "-style"} << int(Mode::run) << QString() << QStringList{"/w/a.png"};
    }

    void modeAndUnknownOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, unknown);
        QFETCH(QStringList, files);
        arguments.prepend(QStringLiteral("velmora"));
        const LaunchRequest request = LaunchRequest::parse(arguments, QStringLiteral("/w"));
        QCOMPARE(int(request.mode), mode);
        // unknownOption is optional, and value_or turns its absence into the empty string the rows
        // use for no unknown option.
        QCOMPARE(request.unknownOption.value_or(QString()), unknown);
        QStringList paths;
        for (const QUrl &url : request.files)
            paths.append(url.toLocalFile());
        QCOMPARE(paths, files);
    }

    void screenshotOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");  // empty: no screenshot mode
        QTest::addColumn<bool>("light");

        QTest::newRow("absent") << QStringList{"a.mp4"} << QString() << false;
        // The flag with no folder after it does not turn on screenshot mode.
        QTest::newRow("flag last") << QStringList{"--render-screenshots"} << QString() << false;
        QTest::newRow("dark by default") << QStringList{"--render-screenshots", "out"} << "out" << false;
        // --appearance counts even when it comes before the flag it goes with.
        QTest::newRow("light") << QStringList{"--appearance", "light", "--render-screenshots", "out"} << "out" << true;
        // Only the exact word "light" selects the light appearance; letter case matters.
        QTest::newRow("Light is not light")
            << QStringList{"--render-screenshots", "out", "--appearance", "Light"} << "out" << false;
        // --appearance with no value after it leaves the appearance dark.
        QTest::newRow("appearance last") << QStringList{"--render-screenshots", "out", "--appearance"} << "out" << false;
        // Without screenshot mode, the appearance stays dark even when "light" is given.
        QTest::newRow("appearance alone is ignored") << QStringList{"--appearance", "light"} << QString() << false;
        QTest::newRow("first occurrence wins")
            << QStringList{"--render-screenshots", "one", "--render-screenshots", "two"} << "one" << false;
        // After "--" an option's name is a file's.
        QTest::newRow("flag after --") << QStringList{"--", "--render-screenshots", "x"} << QString() << false;
        // After the separator, --appearance is a file name, so the appearance stays dark.
        QTest::newRow("appearance after --")
            << QStringList{"--render-screenshots", "out", "--", "--appearance", "light"} << "out" << false;
    }

    void screenshotOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QFETCH(bool, light);
        arguments.prepend(QStringLiteral("velmora"));
        const LaunchRequest request = LaunchRequest::parse(arguments, QStringLiteral("/home/user/Videos"));
        // screenshotFolder holds a value exactly when the row names a folder.
        QCOMPARE(request.screenshotFolder.has_value(), !folder.isEmpty());
        if (!folder.isEmpty())
            QCOMPARE(*request.screenshotFolder, folder);
        QCOMPARE(request.lightAppearance, light);
    }

    // The words the toolkit may read its own options from: the program's
    // name and what comes before the first "--" that is no option's value.
    void toolkitArguments_data()
    {
        // The count includes the program name put in front, so it is one more than the words
        // before the separator.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("count");
        // With no separator, all four words are left for the toolkit: the program name and the
        // three arguments.
        QTest::newRow("no separator") << QStringList{"-style", "Fusion", "a.png"} << 4;
        // A separator right after the program name leaves only the name for the toolkit.
        QTest::newRow("options after the separator are files")
            << QStringList{"--", "-platformpluginpath", "plugins"} << 1;
        QTest::newRow("options before it stay the toolkit's")
            << QStringList{"-style", "Fusion", "--", "-platform", "offscreen"} << 3;
        // The first separator is at index 2 once the name is in front, so the count is 2 and
        // everything after it is ignored.
        QTest::newRow("only the first separator counts") << QStringList{"a.png", "--", "--", "-style"} << 2;
        // Here "--" is taken as the value of --render-screenshots, so there is no separator and
        // all five words count.
        QTest::newRow("a separator that is a value is none")
            << QStringList{"--render-screenshots", "--", "-platform", "x"} << 5;
    }

    void toolkitArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, count);
        arguments.prepend(QStringLiteral("velmora"));
        // toolkitArgumentCount is a qsizetype, so the int from the row is cast before comparing.
        QCOMPARE(LaunchRequest::parse(arguments, QStringLiteral("/w")).toolkitArgumentCount, qsizetype(count));
    }
};

QTEST_GUILESS_MAIN(TestLaunchRequest)
#include "tst_launchrequest.moc"
