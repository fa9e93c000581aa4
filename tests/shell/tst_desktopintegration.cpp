// The launcher entry comes from the catalog, and cmake --install lays out a
// tree that runs: program, stand-in tools, resources, entry and icons.
#include "DesktopEntry.h"
#include "core/catalog/CatalogStore.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks three things: that the committed launcher entry matches what DesktopEntry::text builds
// from the catalog, that the entry claims only the MIME types it should, and that cmake --install
// into a fresh prefix yields a tree whose program starts and then ends with a message when no
// display is found.
class TestDesktopIntegration : public QObject {
    Q_OBJECT

private slots:
    // Compares the generated entry byte for byte with the file in the source tree, so a catalog
    // change that is not followed by regenerating the entry fails here.
    void committedEntryIsWrittenFromTheCatalog()
    {
        // Decodes the source tree's conversions.json itself instead of calling
        // CatalogStore::load(), so the comparison is between two committed files.
        const ConversionCatalog catalog =
            CatalogStore::decoded(readFile(QStringLiteral(VELMORA_SOURCE_DIR "/resources/conversions.json")));
        QVERIFY2(DesktopEntry::text(catalog) == readFile(QStringLiteral(VELMORA_SOURCE_DIR "/resources/velmora.desktop")),
                 "resources/velmora.desktop is out of date: run velmora-catalog-generator and commit the result");
    }

    // Each row pairs a MIME type with whether the entry must claim it; the false rows check that
    // no format brings in the type of a different format, and that the catch-all octet-stream type
    // is never claimed.
    void mimeTypesAreThoseOfTheSourceFormats_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("mp4") << "video/mp4" << true;
        QTest::newRow("camera RAW") << "image/x-adobe-dng" << true;
        QTest::newRow("e-mail") << "message/rfc822" << true;
        QTest::newRow("comic") << "application/vnd.comicbook+zip" << true;
        QTest::newRow("transport stream, not a translation file") << "text/vnd.trolltech.linguist" << false;
        QTest::newRow("Word template, not a graph") << "text/vnd.graphviz" << false;
        QTest::newRow("nothing unknown") << "application/octet-stream" << false;
    }

    void mimeTypesAreThoseOfTheSourceFormats()
    {
        QFETCH(QString, type);
        QFETCH(bool, claimed);
        const QStringList types = DesktopEntry::sourceMimeTypes(CatalogStore::load());
        QCOMPARE(types.contains(type), claimed);
        // A set built from the list has the same size as the list only if no MIME type appears
        // twice.
        QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());
        const QString entry = QString::fromUtf8(DesktopEntry::text(CatalogStore::load()));
        // The newlines on both sides make this a whole line; %F is the desktop entry field code
        // for a list of files.
        QVERIFY(entry.contains(QStringLiteral("\nExec=velmora %F\n")));
        // The MimeType line must hold the types in the same order as sourceMimeTypes returns them,
        // joined by ';' and ending with ';'.
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=") + types.join(u';') + QStringLiteral(";\n")));
    }

    void installGivesAWorkingTree_data()
    {
        QTest::addColumn<QString>("prefixName");
        QTest::addColumn<QString>("exec");  // %1: the prefix
        QTest::newRow("plain") << "usr" << "Exec=%1/bin/velmora %F";
        // With a space in the prefix, the program path in Exec is quoted, and the dollar sign
        // inside the quotes must be escaped, as traced at the replace below.
        QTest::newRow("space and dollar") << "my $apps" << "Exec=\"%1/bin/velmora\" %F";
    }

    void installGivesAWorkingTree()
    {
        QFETCH(QString, prefixName);
        QFETCH(QString, exec);
        QTemporaryDir root;
        const QString prefix = root.filePath(prefixName);
        QProcess install;
        install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(VELMORA_BINARY_DIR),
                                                QStringLiteral("--prefix"), prefix});
        // Waits up to two minutes; if the install times out, the test fails.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        for (const char *path : {"bin/velmora", "lib/velmora/velmora-steps.so", "lib/velmora/velmora-sips-readers.so",
                                 "libexec/velmora/sips", "libexec/velmora/afconvert",
                                 "libexec/velmora/tar",
                                 "share/velmora/conversions.json", "share/velmora/LegalNotices.txt",
                                 "share/applications/velmora.desktop", "share/icons/hicolor/256x256/apps/velmora.png",
                                 "share/icons/hicolor/scalable/apps/velmora.svg"})
            QVERIFY2(QFileInfo::exists(prefix + u'/' + QLatin1String(path)), path);
        QVERIFY(QFileInfo(prefix + QStringLiteral("/bin/velmora")).isExecutable());

        const QString entry = QString::fromUtf8(readFile(prefix + QStringLiteral("/share/applications/velmora.desktop")));
        QString escaped = prefix;
        // Each '$' becomes two backslashes followed by '$', which is the desktop entry quoting
        // rule combined with string escaping: for a prefix ending in "my $apps", the expected line
        // is Exec="…/my \\$apps/bin/velmora" %F.
        escaped.replace(u'$', QStringLiteral("\\\\$"));
        // On failure, the message shows the entry's first eleven lines.
        QVERIFY2(entry.contains(u'\n' + exec.arg(escaped) + u'\n'), qPrintable(entry.section(u'\n', 0, 10)));
        // TryExec holds the plain prefix path, with no quotes and no escaping.
        QVERIFY(entry.contains(QStringLiteral("\nTryExec=") + prefix + QStringLiteral("/bin/velmora\n")));

        // The installed program starts from there: without a display it says
        // so in its one line and ends.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all removed, the program finds no
        // display to open.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        QProcess velmora;
        velmora.setProcessEnvironment(environment);
        velmora.start(prefix + QStringLiteral("/bin/velmora"));
        QVERIFY(velmora.waitForFinished(60000));
        // Without a display, the program must exit with code 1 and write a message starting with
        // "velmora: no display" to standard error.
        QCOMPARE(velmora.exitCode(), 1);
        QVERIFY(velmora.readAllStandardError().startsWith("velmora: no display"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
