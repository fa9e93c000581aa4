// The file queue: adding files and folders, duplicates, removal, drops.
#include "AppTestSupport.h"
#include "app/FolderExpander.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Three conversions whose ids the tests below depend on. With nothing queued the model selects
// mp4-to-gif, and a leading png or jpg file makes it pick png-to-jpg or jpg-to-png (see
// queueFormatsAndRepicks).
ConversionCatalog fixtureCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {makeConversion("mp4-to-gif", {"mp4", "gif"}, "video"),
                           makeConversion("png-to-jpg", {"png", "jpg"}, "image"),
                           makeConversion("jpg-to-png", {"jpg", "png"}, "image")};
    return catalog;
}

// A provider that hands over a prepared item or error, from another thread.
class PreparedProvider final : public DroppedItemProvider {
public:
    // isFile defaults to true. Passing false makes hasFileURL report false, which is how
    // dropsAddEachItemAsItArrives builds a provider the model must refuse. The item is given below
    // as a QUrl, encoded bytes, a string or std::monostate.
    PreparedProvider(DroppedItem item, std::optional<QString> error, bool isFile = true)
        : m_item(std::move(item)), m_error(std::move(error)), m_isFile(isFile) {}
    bool hasFileURL() const override { return m_isFile; }
    // The lambda captures copies of the callback, item and error, so the detached thread never
    // touches the provider. done runs off the test thread after this returns, so callers wait with
    // QTRY_COMPARE instead of checking at once.
    void loadFileURL(Completion done) override
    {
        std::thread([done, item = m_item, error = m_error] { done(item, error); }).detach();
    }

private:
    DroppedItem m_item;
    std::optional<QString> m_error;
    bool m_isFile;
};

// Turns each queued item's local path into a path relative to root, in queue order. Expected lists
// can then be written without knowing where the temporary directory lives.
QStringList namesRelativeTo(const QString &root, const QList<QueueItem> &queue)
{
    QStringList names;
    for (const QueueItem &item : queue)
        names << QDir(root).relativeFilePath(item.url.toLocalFile());
    return names;
}

} // namespace

// A single FakeDesktop is shared by every test function and every model they build.
// addFilesPanelTakesFilesAndFolders queues answers in its panelAnswers and reads the requests
// recorded in its panels.
class TestFileQueue : public QObject {
    Q_OBJECT

    FakeDesktop m_desktop;

    // Replaces the catalog with fixtureCatalog and marks the welcome as shown. It returns nullptr
    // when waitForFirstScan reports false, so each caller must QVERIFY the result before use.
    std::unique_ptr<ConverterViewModel> makeModel(const QString &folder)
    {
        ModelDependencies deps = testDependencies(folder, m_desktop);
        deps.loadCatalog = [] { return fixtureCatalog(); };
        deps.settingsStore.setWelcomeShown(true);
        auto model = std::make_unique<ConverterViewModel>(deps);
        return waitForFirstScan(*model) ? std::move(model) : nullptr;
    }

private slots:
    // Qt's test mode makes QStandardPaths return test locations, so models built here do not read
    // or write the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Hidden entries, packages and links stay out; nothing outside the folder
    // is reached through a link.
    void foldersExpandToTheirVisibleRegularFiles()
    {
        QTemporaryDir dir;
        const QString tree = dir.filePath("Photos");
        const QString outside = dir.filePath("Elsewhere");
        // The tree mixes plain files, a hidden file, a hidden folder and two packages (.app and
        // .rtfd). Only the plain visible files outside those are expected back.
        for (const char *name : {"a.png", "b.jpg", "c.txt", ".hidden.png", "nested/d.png", "nested/deeper/e.png",
                                 ".secret/f.png", "Slides.app/Contents/g.png", "Notes.rtfd/TXT.rtf"})
            writeFile(tree + "/" + name, "x");
        writeFile(outside + "/outside.png", "x");
        writeFile(outside + "/sub/outside2.png", "x");
        // Three links: one to a file outside the tree, one to a folder outside it, and one from
        // inside back up to the temporary root, which would loop if it were entered during
        // expansion.
        QVERIFY(QFile::link(outside + "/outside.png", tree + "/link-to-file.png"));
        QVERIFY(QFile::link(outside, tree + "/link-to-folder"));
        QVERIFY(QFile::link(dir.path(), tree + "/nested/link-to-parent"));
        writeFile(tree + "/locked.png", "x");
        // An empty permission set makes locked.png unreadable. It must still be queued, as the
        // expected list below shows.
        QFile::setPermissions(tree + "/locked.png", QFileDevice::Permissions());

        auto model = makeModel(dir.path());
        QVERIFY(model);
        // The expected six names come in sorted order. c.txt is included although no conversion
        // reads txt, and every link inside the tree is left out.
        model->addFiles({QUrl::fromLocalFile(tree)});
        // The unreadable file is queued; the run reports it when it gets there.
        QCOMPARE(namesRelativeTo(tree, model->queue()),
                 (QStringList{"a.png", "b.jpg", "c.txt", "locked.png", "nested/d.png", "nested/deeper/e.png"}));
        QCOMPARE(model->logLines().last(), QString("Added 6 files"));
        for (const QueueItem &item : model->queue())
            QCOMPARE(item.state, QueueItemState::waiting());

        // A package given directly is entered; a missing path and a link to
        // nothing are dropped; a link given directly is followed.
        QVERIFY(QFile::link(dir.filePath("nowhere.png"), tree + "/dangling.png"));
        // Five items in, four files out. gone.png and dangling.png add nothing. The package is
        // entered because it was named directly. The links keep their own paths (link-to-file.png,
        // link-to-folder/...) rather than their targets' paths.
        model->addFiles({QUrl::fromLocalFile(tree + "/Slides.app"), QUrl::fromLocalFile(tree + "/gone.png"),
                         QUrl::fromLocalFile(tree + "/link-to-file.png"), QUrl::fromLocalFile(tree + "/dangling.png"),
                         QUrl::fromLocalFile(tree + "/link-to-folder")});
        // mid(6) skips the first batch, so only the newly appended items are compared, in the
        // order they were given.
        QCOMPARE(namesRelativeTo(tree, model->queue()).mid(6),
                 (QStringList{"Slides.app/Contents/g.png", "link-to-file.png", "link-to-folder/outside.png",
                              "link-to-folder/sub/outside2.png"}));
        QCOMPARE(model->logLines().last(), QString("Added 4 files"));
        // Gives back the owner read and write permissions removed above.
        QFile::setPermissions(tree + "/locked.png", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void duplicatesAreAddedOnce()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("clip.mp4"), "x");
        const QUrl clip = QUrl::fromLocalFile(dir.filePath("clip.mp4"));
        auto model = makeModel(dir.path());
        QVERIFY(model);
        // The same URL twice yields one item, and the log uses the singular "file".
        model->addFiles({clip, clip});
        QCOMPARE(model->queue().size(), 1);
        QCOMPARE(model->logLines().last(), QString("Added 1 file"));

        // A failed drop leaves an error message that must stay.
        QVERIFY(model->acceptDroppedFileProviders({std::make_shared<PreparedProvider>(clip, QString("kept"))}));
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>("kept"));
        const QStringList log = model->logLines();
        // The "." and ".." spellings both resolve to the queued clip.mp4. Adding nothing must
        // neither log a line nor clear the earlier error.
        model->addFiles({QUrl::fromLocalFile(dir.path() + "/./clip.mp4"),
                         QUrl::fromLocalFile(dir.path() + "/../" + QFileInfo(dir.path()).fileName() + "/clip.mp4")});
        QCOMPARE(model->queue().size(), 1);
        QCOMPARE(model->logLines(), log);
        QCOMPARE(model->errorMessage(), std::optional<QString>("kept"));
    }

    void aFolderContributesAtMost1000Files()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 1500; ++i)
            writeFile(dir.filePath(QString("many/%1.png").arg(i, 4, 10, QChar('0'))), "x");
        writeFile(dir.filePath("more/x.png"), "x");
        writeFile(dir.filePath("after.jpg"), "x");
        auto model = makeModel(dir.path());
        QVERIFY(model);
        model->addFiles({QUrl::fromLocalFile(dir.filePath("many")), QUrl::fromLocalFile(dir.filePath("more")),
                         QUrl::fromLocalFile(dir.filePath("after.jpg"))});
        // many fills the limit with 1000 files and more gets none. after.jpg, given directly, is
        // still queued last, which gives 1001. The limit cuts only files found inside folders.
        QCOMPARE(model->queue().size(), 1001);
        QCOMPARE(model->queue().last().url, QUrl::fromLocalFile(dir.filePath("after.jpg")));
        // The log says the batch is not the whole folder, for each folder cut.
        const QStringList cutNotes{
            "Took only the first 1000 files from \"many\"; the folder holds more, and at most 1000 files are "
            "added at once.",
            "Took no files from \"more\": at most 1000 files are added at once."};
        // The last three log lines are the count, then one note per cut folder in the order the
        // folders were given.
        QCOMPARE(model->logLines().mid(model->logLines().size() - 3),
                 QStringList{"Added 1001 files"} + cutNotes);
        // The limit counts before duplicates are dropped: the same folder again
        // yields the same first 1000 files, all queued already; it still says
        // that the folder was cut.
        const qsizetype logged = model->logLines().size();
        // Nothing new is queued, so no "Added" line appears. Only the cut note for many is logged.
        model->addFiles({QUrl::fromLocalFile(dir.filePath("many"))});
        QCOMPARE(model->queue().size(), 1001);
        QCOMPARE(model->logLines().mid(logged), QStringList{cutNotes.first()});
        // Given with a trailing slash, the folder keeps its name in the note.
        for (const char *given : {"many/", "many//"}) {
            const qsizetype before = model->logLines().size();
            model->addFiles({QUrl::fromLocalFile(dir.filePath(given))});
            QCOMPARE(model->logLines().mid(before), QStringList{cutNotes.first()});
        }
    }

    // Only a folder that holds files beyond the limit is reported as cut:
    // reaching the limit exactly, or leaving only empty folders and hidden
    // files behind, drops nothing.
    void folderCutNotes_data()
    {
        // files are paths under "folder", and a name ending in '/' becomes an empty directory.
        // limit is passed to FolderExpander. taken is the expected file count. cuts holds the
        // taken value of each expected cut, so "one more" (four files, limit 3) expects three
        // files and a single cut with taken 3.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QList<qsizetype>>("cuts");
        QTest::newRow("exactly the limit") << QStringList{"a", "b", "c"} << 3 << 3 << QList<qsizetype>{};
        QTest::newRow("one more") << QStringList{"a", "b", "c", "d"} << 3 << 3 << QList<qsizetype>{3};
        QTest::newRow("only hidden files and empty folders left")
            << QStringList{"a", "b", "c", "x/.hidden", "y/"} << 3 << 3 << QList<qsizetype>{};
        QTest::newRow("the file left is deep inside") << QStringList{"a", "b", "c", "x/y/z/d"} << 3 << 3
                                                      << QList<qsizetype>{3};
    }
    void folderCutNotes()
    {
        QFETCH(QStringList, files);
        QFETCH(int, limit);
        QFETCH(int, taken);
        QFETCH(QList<qsizetype>, cuts);
        QTemporaryDir dir;
        for (const QString &name : files) {
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(dir.filePath("folder/" + name)));
            else
                writeFile(dir.filePath("folder/" + name), "x");
        }
        const QUrl folder = QUrl::fromLocalFile(dir.filePath("folder"));
        // Calls FolderExpander directly, without a model, so only its counting is under test.
        const FolderExpander::Result result = FolderExpander(limit).expand({folder});
        QCOMPARE(result.files.size(), taken);
        QList<qsizetype> takenOfCuts;
        for (const FolderExpander::Cut &cut : result.cuts) {
            // Each cut must name the folder URL exactly as it was given.
            QCOMPARE(cut.folder, folder);
            takenOfCuts << cut.taken;
        }
        QCOMPARE(takenOfCuts, cuts);
    }

    // Each given item in order: a file ("a"), a missing file ("-gone"), a
    // folder ("d/": its files d/x and d/y) or a web URL ("web").
    void givenItemsExpandInOrder_data()
    {
        // Both columns use the short names described above. urlOf in the test function turns them
        // into URLs.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("only files") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
        QTest::newRow("missing first") << QStringList{"-gone", "a", "b"} << QStringList{"a", "b"};
        QTest::newRow("missing between") << QStringList{"a", "-gone", "b"} << QStringList{"a", "b"};
        QTest::newRow("missing last") << QStringList{"a", "b", "-gone"} << QStringList{"a", "b"};
        QTest::newRow("only missing") << QStringList{"-gone"} << QStringList{};
        QTest::newRow("web URL between") << QStringList{"a", "web", "b"} << QStringList{"a", "b"};
        QTest::newRow("folder first") << QStringList{"d/", "a"} << QStringList{"d/x", "d/y", "a"};
        QTest::newRow("folder between") << QStringList{"a", "d/", "b"} << QStringList{"a", "d/x", "d/y", "b"};
        QTest::newRow("folder last") << QStringList{"a", "b", "d/"} << QStringList{"a", "b", "d/x", "d/y"};
        // Batches this large are looked at in slices side by side: every
        // slice's items, up to the edges between them, keep their place.
        QStringList files, mixed, mixedKept;
        // The 5000 entries cycle a, b, c. In mixed, indices 0, 1249, 1250 and 4999 become missing,
        // 2500 (a "b") becomes web, and 2 (a "c") becomes the folder, which expands to d/x and
        // d/y. mixedKept therefore holds 5000 − 5 − 1 + 2 = 4996 entries.
        for (int i = 0; i < 5000; ++i) {
            const QString name = i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c";
            files << name;
            const QString item = i == 0 || i == 1249 || i == 1250 || i == 4999 ? "-gone"
                                 : i == 2500                                  ? "web"
                                 : i == 2                                     ? "d/"
                                                                              : name;
            mixed << item;
            if (item == "d/")
                mixedKept << "d/x" << "d/y";
            else if (item != "-gone" && item != "web")
                mixedKept << item;
        }
        // Every one of the 5000 directly given files must come back, so the default expander cuts
        // none of them.
        QTest::newRow("thousands of files") << files << files;
        QTest::newRow("thousands, some missing") << mixed << mixedKept;
    }
    void givenItemsExpandInOrder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const char *name : {"a", "b", "c", "d/x", "d/y"})
            writeFile(dir.filePath(name), "x");
        // "web" maps to a non-local https URL that must be skipped. A trailing '/' is chopped, so
        // folder URLs carry no trailing slash.
        const auto urlOf = [&dir](const QString &name) {
            if (name == "web")
                return QUrl("https://example.com/a");
            return QUrl::fromLocalFile(dir.filePath(name.endsWith('/') ? name.chopped(1) : name));
        };
        QList<QUrl> urls;
        for (const QString &name : given)
            urls << urlOf(name);
        QList<QUrl> wanted;
        for (const QString &name : expected)
            wanted << urlOf(name);
        const FolderExpander::Result result = FolderExpander().expand(urls);
        QCOMPARE(result.files, wanted);
        // No row expands a folder beyond the default limit, so no cut may be reported.
        QVERIFY(result.cuts.isEmpty());
    }

    void queueFormatsAndRepicks()
    {
        QTemporaryDir dir;
        // a.PNG has an uppercase extension and d has none. They show how formats are derived.
        for (const char *name : {"a.PNG", "b.png", "c.jpg", "d"})
            writeFile(dir.filePath(name), "x");
        auto model = makeModel(dir.path());
        QVERIFY(model);
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("mp4-to-gif"));
        QSignalSpy picks(model.get(), &ConverterViewModel::selectedConversionIDChanged);
        model->addFiles({QUrl::fromLocalFile(dir.filePath("a.PNG"))});
        // The uppercase PNG still selects png-to-jpg, and the selection signal fires once.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("png-to-jpg"));
        QCOMPARE(picks.count(), 1);
        model->addFiles({QUrl::fromLocalFile(dir.filePath("b.png")), QUrl::fromLocalFile(dir.filePath("c.jpg")),
                         QUrl::fromLocalFile(dir.filePath("d"))});
        QCOMPARE(picks.count(), 1);  // the first file's format did not change
        // Four files give three formats: formats are lowercased, repeated ones are dropped in
        // first-seen order, and a file without an extension gives "".
        QCOMPARE(model->queueFormats(), (QStringList{"png", "jpg", ""}));

        // Removing a non-leading item keeps the selection and emits nothing.
        model->removeQueueItem(model->queue()[1].id);  // b.png: the first file stays
        QCOMPARE(picks.count(), 1);
        // An id matching no item removes nothing.
        model->removeQueueItem(QUuid::createUuid());
        QCOMPARE(model->queue().size(), 3);
        // With a.PNG gone, c.jpg leads. The selection is re-picked to jpg-to-png, which emits the
        // signal a second time.
        model->removeQueueItem(model->queue()[0].id);  // now c.jpg leads
        QCOMPARE(picks.count(), 2);
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("jpg-to-png"));
        const QStringList log = model->logLines();
        // Removals write no log line, so the last line is still the earlier count.
        QCOMPARE(log.last(), QString("Added 3 files"));

        model->clearQueue();
        QVERIFY(model->queue().isEmpty());
        // With the queue empty, the selection falls back to the model's default, mp4-to-gif.
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("mp4-to-gif"));
        QCOMPARE(model->logLines().last(), QString("Cleared the file list."));
        QCOMPARE(model->resultMessage(), std::nullopt);
    }

    void dropsAddEachItemAsItArrives()
    {
        QTemporaryDir dir;
        for (const char *name : {"one.png", "two.png", "three.png"})
            writeFile(dir.filePath(name), "x");
        auto model = makeModel(dir.path());
        QVERIFY(model);
        // An empty list, a provider without a file URL, and a web URL are each refused.
        QVERIFY(!model->acceptDroppedFileProviders({}));
        QVERIFY(!model->acceptDroppedFileProviders(
            {std::make_shared<PreparedProvider>(QString("just text"), std::nullopt, false)}));
        QVERIFY(!model->acceptDroppedUrls({QUrl("https://example.com/a.png")}));

        const QUrl one = QUrl::fromLocalFile(dir.filePath("one.png"));
        const QUrl two = QUrl::fromLocalFile(dir.filePath("two.png"));
        const QUrl three = QUrl::fromLocalFile(dir.filePath("three.png"));
        // The file URL arrives as a QUrl, as encoded bytes and as a string, and all three are
        // accepted. The monostate item adds nothing.
        QVERIFY(model->acceptDroppedFileProviders({
            std::make_shared<PreparedProvider>(one, std::nullopt),
            std::make_shared<PreparedProvider>(two.toEncoded(), std::nullopt),
            std::make_shared<PreparedProvider>(three.toString(), std::nullopt),
            std::make_shared<PreparedProvider>(std::monostate(), std::nullopt),
        }));
        QTRY_COMPARE(model->queue().size(), 3);
        // Each provider's result is added on its own arrival, which logs three separate singular
        // lines rather than one batch line.
        QCOMPARE(model->logLines().count("Added 1 file"), 3);

        // A provider that fails sets the error message and leaves the queue as it was.
        QVERIFY(model->acceptDroppedFileProviders(
            {std::make_shared<PreparedProvider>(one, QString("The item could not be loaded."))}));
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>("The item could not be loaded."));
        QCOMPARE(model->queue().size(), 3);
    }

    void addFilesPanelTakesFilesAndFolders()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("in/a.png"), "x");
        writeFile(dir.filePath("b.jpg"), "x");
        auto model = makeModel(dir.path());
        QVERIFY(model);
        // No answer is queued in m_desktop yet, so the panel behaves as cancelled and nothing is
        // added.
        model->pickFiles();  // cancelled
        QVERIFY(model->queue().isEmpty());
        m_desktop.panelAnswers << QList<QUrl>{QUrl::fromLocalFile(dir.filePath("in")),
                                              QUrl::fromLocalFile(dir.filePath("b.jpg"))};
        model->pickFiles();
        // The folder in contributes a.png and b.jpg is added directly, which gives two items.
        QCOMPARE(model->queue().size(), 2);
        // The panel request is recorded, so its options and texts can be checked after it is
        // answered.
        const OpenPanelRequest panel = m_desktop.panels.last();
        QVERIFY(panel.allowsMultipleSelection && panel.canChooseFiles && panel.canChooseDirectories);
        QCOMPARE(panel.prompt, QString("Add"));
        QCOMPARE(panel.message, QString("Choose files or folders to convert."));
    }
};

// Runs the tests under QCoreApplication without a GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFileQueue)
#include "tst_filequeue.moc"
