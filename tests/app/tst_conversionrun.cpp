// The conversion run: states, log, progress, summary, Stop, the output
// folder rules and the checks before each file; one run through the real core.
#include "AppTestSupport.h"
#include "core/ConversionFailure.h"
#include "core/MainThread.h"
#include "core/ResultWarning.h"
#include "support/TestFiles.h"

#include <QDataStream>
#include <QImage>
#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Three image routes; the runs use heic-to-png, and no test here overrides the tool check.
ConversionCatalog fixtureCatalog()
{
    ConversionCatalog catalog;
    catalog.conversions = {makeConversion("heic-to-png", {"heic", "png"}, "image"),
                           makeConversion("jpg-to-png", {"jpg", "png"}, "image"),
                           makeConversion("png-to-jpg", {"png", "jpg"}, "image")};
    return catalog;
}

// A convert that logs, reports half way, then waits until the test lets the
// file go: "ok" succeeds, "damaged" succeeds with a warning of a damaged
// source, "damaged, one page" with that and a second warning, "fail" fails,
// and Stop cancels it.
struct BlockingConvert {
    // Shared with the convert closure, so the test and the worker thread act on the same gate
    // after function() copies the pointer.
    std::shared_ptr<Gate<QString>> gate = std::make_shared<Gate<QString>>();
    // Number of files inside convert at the moment; the test uses it to check that a stopped file
    // has left the function.
    std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);

    // Captures both shared pointers by value, so the closure keeps the gate and the counter alive
    // for as long as the model holds it.
    auto function() const
    {
        return [gate = gate, running = running](const ConversionRequest &request, LogCallback log,
                                                ProgressCallback progress, std::stop_token stop) -> QString {
            // The gate is keyed by file name, as the test's release calls are.
            const QString name = QFileInfo(request.input).fileName();
            ++*running;
            // Decrements in its destructor, so the count drops whether the function returns or
            // throws, the cancel path included.
            struct Leave {
                std::atomic<int> &count;
                ~Leave() { --count; }
            } leave{*running};
            // Log and progress are handed to MainThread::runBlocking before the gate, so both are
            // issued while the file is still in progress. The half-way progress is what the stop
            // test reads as 0.125.
            MainThread::runBlocking([&] { log("Route: " + request.conversion.routeLabel()); });
            MainThread::runBlocking([&] { progress(0.5); });
            // Blocks until the test releases this name or Stop is requested. The stop check comes
            // before the verdict, so a stopped file is cancelled whatever verdict it was given.
            const QString verdict = gate->pass(name, stop);
            if (stop.stop_requested())
                throw ConversionFailure::cancelled();
            if (verdict == "fail")
                throw ConversionFailure::commandFailed("sips", "could not read " + name);
            // Warnings reach the model only through the log callback, formatted by
            // ResultWarning::logLine; the rows' expected messages show them attached to this file.
            const auto warn = [&](const QString &warning) {
                MainThread::runBlocking([&] { log(ResultWarning::logLine(warning)); });
            };
            if (verdict == "damaged" || verdict == "damaged, one page")
                warn(ResultWarning::damagedSource("Corrupt data"));
            if (verdict == "damaged, one page") {
                warn("Only the first of 3 pages was converted.");
                // Said twice, shown once.
                warn(ResultWarning::damagedSource("Corrupt data"));
            }
            // The output path is the input with ".png" appended, which tests compare against.
            return request.input + ".png";
        };
    }
};

// A PDF of `pages` empty pages, written out object by object.
QByteArray emptyPagesPdf(int pages)
{
    // Object 1 is the catalog and object 2 the page tree, so pages take numbers from 3 on; for 3
    // pages the kids are "3 0 R 4 0 R 5 0 R ".
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    QByteArray pdf = "%PDF-1.4\n";
    // Byte offset of each object, in order, for the cross-reference table.
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The table has one entry per object plus the free entry 0, so 3 pages give 5 objects and "0
    // 6". Each entry is 20 bytes, the fixed width the PDF format requires.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref points at the byte where "xref" begins.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

} // namespace

class TestConversionRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDesktop m_desktop;

    // Fixture catalog with the test's default tools and converter; each test replaces convert as
    // it needs.
    ModelDependencies dependencies()
    {
        ModelDependencies deps = testDependencies(m_dir.path(), m_desktop);
        deps.loadCatalog = [] { return fixtureCatalog(); };
        deps.settingsStore.setWelcomeShown(true);
        return deps;
    }
    // The real core's dependencies over `catalog`, settings kept in the
    // file `settings` of the test's folder.
    ModelDependencies realDependencies(const ConversionCatalog &catalog, const char *settings, FakeDesktop &desktop)
    {
        // standard() gives the real core; only settings, desktop interaction, arguments and the
        // catalog are replaced.
        ModelDependencies deps = ModelDependencies::standard();
        deps.settingsStore = AppSettingsStore(m_dir.filePath(QLatin1String(settings)));
        deps.settingsStore.setWelcomeShown(true);
        deps.interaction = desktop.interaction();
        deps.arguments = {"velmora"};
        deps.loadCatalog = [catalog] { return catalog; };
        return deps;
    }
    std::unique_ptr<ConverterViewModel> makeModel(ModelDependencies deps)
    {
        auto model = std::make_unique<ConverterViewModel>(std::move(deps));
        // Returns nullptr when the first scan fails, which the callers' QVERIFY catches.
        return waitForFirstScan(*model) ? std::move(model) : nullptr;
    }
    // Writes each name under the test folder with one byte, overwriting any earlier content, and
    // returns their URLs in the same order.
    QList<QUrl> files(const QStringList &names)
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            writeFile(m_dir.filePath(name), "x");
            urls << QUrl::fromLocalFile(m_dir.filePath(name));
        }
        return urls;
    }
    // State kinds of the queue, in order, for whole-queue comparisons.
    QList<QueueItemState::Kind> kinds(const ConverterViewModel &model)
    {
        QList<QueueItemState::Kind> list;
        for (const QueueItem &item : model.queue())
            list << item.state.kind();
        return list;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void stopDuringTheSecondOfFourFiles()
    {
        BlockingConvert convert;
        ModelDependencies deps = dependencies();
        deps.convert = convert.function();
        auto model = makeModel(deps);
        QVERIFY(model);
        model->addFiles(files({"1.heic", "2.heic", "3.heic", "4.heic"}));
        QCOMPARE(model->selectedConversionID(), std::optional<QString>("heic-to-png"));
        model->convert(false);
        QVERIFY(model->isConverting());
        QVERIFY(!model->canConvert());
        // convert returns before any file starts, so the log is still empty.
        QVERIFY(model->logLines().isEmpty());
        QVERIFY(convert.gate->waitForCalls(1));
        // The first file has reported half way, and with four files that is 0.5 / 4 = 0.125
        // overall.
        QTRY_COMPARE(model->overallProgress(), 0.125);
        convert.gate->release("1.heic", "ok");
        // Waiting for the second call makes sure file 2 has entered convert before the states are
        // read.
        QVERIFY(convert.gate->waitForCalls(2));
        QTRY_COMPARE(kinds(*model), (QList<QueueItemState::Kind>{QueueItemState::Kind::done,
                                                                  QueueItemState::Kind::converting,
                                                                  QueueItemState::Kind::waiting,
                                                                  QueueItemState::Kind::waiting}));
        // One file done and the second half way gives (1 + 0.5) / 4 = 0.375.
        QTRY_COMPARE(model->overallProgress(), 0.375);

        // Removing and clearing are refused during a run; adding waits for the next one.
        model->removeQueueItem(model->queue()[2].id);
        model->clearQueue();
        model->addFiles(files({"5.heic"}));
        QCOMPARE(model->queue().size(), 5);
        model->convert(false);  // ignored

        model->stopConversion();
        QTRY_VERIFY(!model->isConverting());
        // The file being converted becomes cancelled. The files never started, including the one
        // added mid-run, stay waiting.
        QCOMPARE(kinds(*model),
                 (QList<QueueItemState::Kind>{QueueItemState::Kind::done, QueueItemState::Kind::cancelled,
                                              QueueItemState::Kind::waiting, QueueItemState::Kind::waiting,
                                              QueueItemState::Kind::waiting}));
        QCOMPARE(model->queue()[0].state.output(), QUrl::fromLocalFile(m_dir.filePath("1.heic") + ".png"));
        QCOMPARE(model->resultMessage(), std::optional<QString>("1 converted, stopped"));
        QCOMPARE(model->errorMessage(), std::nullopt);
        // Zero shows that the cancelled call left convert, its Leave guard having run.
        QCOMPARE(convert.running->load(), 0);
        QCOMPARE(model->overallProgress(), 0.375);  // a cancelled file changes no progress
        // The log shows the file lines, the added-file line where it happened, then the cancel and
        // the summary; nothing from file 2 comes after its route line.
        QCOMPARE(model->logLines(), (QStringList{"[1/4] 1.heic", "Route: HEIC \u2192 PNG", "[2/4] 2.heic",
                                                 "Route: HEIC \u2192 PNG", "Added 1 file", "Cancelling\u2026",
                                                 "1 converted, stopped"}));
        QCOMPARE(model->completedOutputs(), QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath("1.heic") + ".png")});
    }

    void stopBeforeTheFirstFile()
    {
        BlockingConvert convert;
        ModelDependencies deps = dependencies();
        deps.convert = convert.function();
        auto model = makeModel(deps);
        QVERIFY(model);
        model->addFiles(files({"a.heic", "b.heic"}));
        model->convert(false);
        // The expected log below holds no file line, so Stop takes effect before either file
        // starts, no state changes, and the summary is just "Stopped".
        model->stopConversion();
        QTRY_VERIFY(!model->isConverting());
        QCOMPARE(kinds(*model), (QList<QueueItemState::Kind>{QueueItemState::Kind::waiting,
                                                              QueueItemState::Kind::waiting}));
        QCOMPARE(model->resultMessage(), std::optional<QString>("Stopped"));
        QCOMPARE(model->logLines(), (QStringList{"Cancelling\u2026", "Stopped"}));
    }

    void outcomesAndSummary_data()
    {
        // Each row holds the file names, the verdicts for the .heic files in order, the summary,
        // the error message (empty for none), each row's expected message, and the overall
        // progress, of which the first value is checked.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<double>>("progress");
        // The failed file still counts toward progress: three finished files give 1.0, and this
        // row expects no error message.
        QTest::newRow("second of three fails")
            << QStringList{"a.heic", "b.heic", "c.heic"} << QStringList{"ok", "fail", "ok"}
            << "2 converted, 1 failed" << ""
            << QStringList{"", "sips failed: could not read b.heic", ""} << QList<double>{1.0};
        QTest::newRow("one file fails") << QStringList{"a.heic"} << QStringList{"fail"} << "1 failed"
                                        << "sips failed: could not read a.heic"
                                        << QStringList{"sips failed: could not read a.heic"} << QList<double>{1.0};
        // The warning stays with its own file's row.
        QTest::newRow("first of two from a damaged source")
            << QStringList{"a.heic", "b.heic"} << QStringList{"damaged", "ok"} << "2 converted" << ""
            << QStringList{"The source looks damaged: the result may be incomplete (Corrupt data).", ""}
            << QList<double>{1.0};
        // Every warning of a result, each once, a line each.
        QTest::newRow("a result with two warnings")
            << QStringList{"a.heic", "b.heic"} << QStringList{"ok", "damaged, one page"} << "2 converted" << ""
            << QStringList{"", "The source looks damaged: the result may be incomplete (Corrupt data).\n"
                               "Only the first of 3 pages was converted."}
            << QList<double>{1.0};
        // b.xyz has no route to png, so it is skipped, gets no verdict and adds no progress; one
        // of two files gives 0.5.
        QTest::newRow("no conversion for one")
            << QStringList{"a.heic", "b.xyz"} << QStringList{"ok"} << "1 converted, 1 skipped" << ""
            << QStringList{"", "No conversion from XYZ to PNG"} << QList<double>{0.5};
        // A file without an extension gets its own message and leaves progress at 0.
        QTest::newRow("no extension") << QStringList{"README"} << QStringList{} << "1 skipped" << ""
                                      << QStringList{"No conversion to PNG for files without an extension"} << QList<double>{0.0};
    }
    void outcomesAndSummary()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, summary);
        QFETCH(QString, error);
        QFETCH(QStringList, messages);
        QFETCH(QList<double>, progress);
        BlockingConvert convert;
        ModelDependencies deps = dependencies();
        deps.convert = convert.function();
        auto model = makeModel(deps);
        QVERIFY(model);
        model->addFiles(files(names));
        model->setSelectedConversionID("heic-to-png");
        int released = 0;
        // Verdicts are handed to the gate before the run starts, in the order of the .heic names;
        // the other files get none because they never reach convert.
        for (const QString &name : names)
            if (name.endsWith(".heic"))
                convert.gate->release(name, verdicts.value(released++));
        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->convert(false);
        QVERIFY(finished.wait(30000));
        QCOMPARE(model->resultMessage(), std::optional<QString>(summary));
        QCOMPARE(model->errorMessage(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(model->queue()[i].state.message(), messages[i]);
        QCOMPARE(model->overallProgress(), progress.first());
        // Each damaged file's first warning line must also appear in the log with the "Warning: "
        // prefix; for the two-warning row that is the damaged-source line.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (verdicts.value(i).startsWith("damaged"))
                QVERIFY(model->logLines().contains("Warning: " + messages[i].section(u'\n', 0, 0)));
        // The full log is checked only for the three-file row, where the failing file adds an
        // "Error:" line after its route line.
        if (names.size() == 3) {
            QCOMPARE(model->logLines(),
                     (QStringList{"[1/3] a.heic", "Route: HEIC \u2192 PNG", "[2/3] b.heic", "Route: HEIC \u2192 PNG",
                                  "Error: sips failed: could not read b.heic", "[3/3] c.heic",
                                  "Route: HEIC \u2192 PNG"}));
        }
    }

    // Lines and progress of a file that is over (or of an earlier run) must
    // not land on the file being converted now.
    void lateDeliveriesOfAFinishedFileAreDropped()
    {
        // Holds the first file's callbacks after its call has returned, so they can be fired late.
        auto kept = std::make_shared<std::pair<LogCallback, ProgressCallback>>();
        auto gate = std::make_shared<Gate<QString>>();
        ModelDependencies deps = dependencies();
        deps.convert = [kept, gate](const ConversionRequest &request, LogCallback log, ProgressCallback progress,
                                    std::stop_token stop) -> QString {
            // Only the first file's callbacks are kept.
            if (request.input.endsWith("first.heic"))
                *kept = {log, progress};
            gate->pass(QFileInfo(request.input).fileName(), stop);
            return request.input + ".png";
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        model->addFiles(files({"first.heic", "second.heic"}));
        model->convert(false);
        gate->release("first.heic", "ok");
        QVERIFY(gate->waitForCalls(2));
        // The first file is done and the second has entered convert without reporting progress: 1
        // / 2 = 0.5.
        QTRY_COMPARE(model->overallProgress(), 0.5);
        // Delivered from another thread, as the core does (the log line waits
        // for the main thread, so it is handled before this thread ends).
        auto delivered = std::make_shared<std::atomic<bool>>(false);
        std::thread late([kept, delivered] {
            kept->first("late line of the first file");
            kept->second(0.9);
            *delivered = true;
        });
        // qWaitFor keeps the event loop turning, so anything the late calls wait on from the main
        // thread can run.
        QVERIFY(QTest::qWaitFor([&] { return delivered->load(); }, 10000));
        late.join();
        // A short pause lets any queued delivery arrive before the checks.
        QTest::qWait(50);
        QCOMPARE(model->overallProgress(), 0.5);
        QVERIFY(!model->logLines().contains("late line of the first file"));
        gate->release("second.heic", "ok");
        QTRY_VERIFY(!model->isConverting());
        // And after the run, nothing of it is taken either.
        kept->second(0.1);
        // Called on the main thread after the run, the stale progress still leaves the finished
        // value of 1.0.
        QCOMPARE(model->overallProgress(), 1.0);
    }

    void checksBeforeEachFile_data()
    {
        // Each row holds a file name to report as unreadable, an output folder under the temporary
        // folder (empty for next to the sources), a folder to report as unwritable, the expected
        // row and error message, and a log line with %1 for the folder path.
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("unwritable");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("unreadable source")
            << "a.heic" << "" << ""
            << "Velmora cannot read a.heic. Add it again with Add Files, or move it to a folder you can open."
            << "Permission issue: cannot read %1/a.heic";
        // taken.txt is created as a file before the run, so it cannot serve as a folder.
        QTest::newRow("output folder is a file")
            << "" << "taken.txt" << ""
            << "Velmora cannot write to taken.txt. Choose another output folder."
            << "Permission issue: cannot write to %1/taken.txt";
        QTest::newRow("output folder not writable")
            << "" << "locked" << "locked" << "Velmora cannot write to locked. Choose another output folder."
            << "Permission issue: cannot write to %1/locked";
        // ro is reported unwritable, so its missing subfolder new cannot be made.
        QTest::newRow("output folder cannot be made")
            << "" << "ro/new" << "ro" << "Velmora cannot create the output folder. Choose another one."
            << "Permission issue: cannot create %1/ro/new";
    }
    void checksBeforeEachFile()
    {
        QFETCH(QString, unreadable);
        QFETCH(QString, outputFolder);
        QFETCH(QString, unwritable);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        // A fresh folder for each row keeps the paths of the rows apart.
        QTemporaryDir dir;
        writeFile(dir.filePath("taken.txt"), "x");
        QDir(dir.path()).mkpath("locked");
        QDir(dir.path()).mkpath("ro");
        // These locals are captured by reference. They are declared before the model, so they are
        // destroyed after it.
        std::atomic<int> conversions = 0;
        ModelDependencies deps = dependencies();
        // As root every file is readable: the denials are told by a fake.
        deps.files.isReadable = [&](const QString &path) { return unreadable.isEmpty() || !path.endsWith(unreadable); };
        // Compares the cleaned path with the row's folder exactly, so only that one folder is
        // reported unwritable.
        deps.files.isWritable = [&](const QString &path) {
            return unwritable.isEmpty() || QDir::cleanPath(path) != QDir(dir.path()).filePath(unwritable);
        };
        deps.convert = [&](const ConversionRequest &request, LogCallback, ProgressCallback, std::stop_token) {
            ++conversions;
            return request.input + ".png";
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        QList<QUrl> urls;
        for (const QString name : {"a.heic", "b.heic"}) {
            writeFile(dir.filePath(name), "x");
            urls << QUrl::fromLocalFile(dir.filePath(name));
        }
        model->addFiles(urls);
        if (!outputFolder.isEmpty())
            model->setOutputDirectory(QUrl::fromLocalFile(dir.filePath(outputFolder)));
        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->convert(false);
        QVERIFY(finished.wait(30000));
        // The test expects a.heic to fail in every row, with the row's message as its state.
        QCOMPARE(model->queue()[0].state, QueueItemState::failed(message));
        QCOMPARE(model->errorMessage(), std::optional<QString>(message));
        QVERIFY(model->logLines().contains(logLine.arg(dir.path())));
        // An output-folder problem fails every file before convert is called, while an unreadable
        // source fails only a.heic and lets b.heic convert.
        const bool everyFileFails = !outputFolder.isEmpty();
        QCOMPARE(model->resultMessage(),
                 std::optional<QString>(everyFileFails ? "2 failed" : "1 converted, 1 failed"));
        QCOMPARE(conversions.load(), everyFileFails ? 0 : 1);
    }

    void whereOutputsGo_data()
    {
        // Each row holds the saved location preference (the row names show 0 as next to the source
        // and 1 as a custom folder), the saved folder, a folder chosen through the panel for this
        // launch, and the folder expected in the request (empty for none).
        QTest::addColumn<int>("preference");
        QTest::addColumn<QString>("savedFolder");
        QTest::addColumn<QString>("chosenFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next to the source") << 0 << "" << "" << "";
        // A custom preference with no saved path gives no output folder, the same as next to the
        // source.
        QTest::newRow("custom folder with empty path") << 1 << "" << "" << "";
        QTest::newRow("saved custom folder") << 1 << "saved" << "" << "saved";
        QTest::newRow("saved but preference is source") << 0 << "saved" << "" << "";
        QTest::newRow("chosen for this launch wins") << 1 << "saved" << "chosen" << "chosen";
    }
    void whereOutputsGo()
    {
        QFETCH(int, preference);
        QFETCH(QString, savedFolder);
        QFETCH(QString, chosenFolder);
        QFETCH(QString, expected);
        ModelDependencies deps = dependencies();
        AppSettings settings;
        settings.outputLocationPreference = OutputLocationPreference(preference);
        settings.defaultOutputDirectoryPath = savedFolder.isEmpty() ? "" : m_dir.filePath(savedFolder);
        deps.settingsStore.save(settings);
        // Records the output folder of the last request; nullopt stands for next to the source, as
        // the expected description shows.
        auto seen = std::make_shared<std::optional<QString>>();
        deps.convert = [seen](const ConversionRequest &request, LogCallback, ProgressCallback, std::stop_token) {
            *seen = request.outputDirectory;
            return request.input + ".png";
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        if (!chosenFolder.isEmpty()) {
            // Queues the panel's answer before chooseOutputDirectory asks for it.
            m_desktop.panelAnswers << QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(chosenFolder))};
            model->chooseOutputDirectory();
            // The panel must pick folders only and must allow creating one.
            QCOMPARE(m_desktop.panels.last().canChooseFiles, false);
            QCOMPARE(m_desktop.panels.last().canCreateDirectories, true);
        }
        model->addFiles(files({"where.heic"}));
        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->convert(false);
        QVERIFY(finished.wait(30000));
        const std::optional<QString> folder =
            expected.isEmpty() ? std::nullopt : std::optional<QString>(m_dir.filePath(expected));
        QCOMPARE(*seen, folder);
        QCOMPARE(model->outputDescription(), folder.value_or("Next to each original file"));
        model->clearQueue();
    }

    // Quitting during a run ends the engine it started.
    void quittingEndsTheRunningEngine()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        ModelDependencies deps = dependencies();
        deps.terminateAllProcessGroups = ModelDependencies::standard().terminateAllProcessGroups;
        // The shell writes its own pid ($$) to $0, here the pid file passed after the script, then
        // exec replaces it with sleep under the same pid, so that pid is the engine to watch.
        deps.convert = [pidFile](const ConversionRequest &request, LogCallback, ProgressCallback, std::stop_token) {
            // Not cancellable on purpose: only the quit's process-group stop ends it.
            const CommandResult result = ModelDependencies::standard().runCommand(
                "/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 600", pidFile}, std::nullopt, {}, {}, {});
            return request.input + QString::number(result.exitCode);
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        model->addFiles(files({"long.heic"}));
        model->convert(false);
        // Waits until the pid is written, which means the engine has started.
        QVERIFY(QTest::qWaitFor([&] { return readFile(pidFile).trimmed().toInt() > 0; }, 30000));
        const pid_t pid = readFile(pidFile).trimmed().toInt();
        // kill with signal 0 only probes the process: 0 means it exists.
        QCOMPARE(::kill(pid, 0), 0);
        // The application quits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // exec runs the event loop until the queued quit is handled.
        QCoreApplication::exec();
        // ESRCH means no process with that pid exists any more.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    void convertNeedsFilesAndATarget()
    {
        ModelDependencies deps = dependencies();
        auto model = makeModel(deps);
        QVERIFY(model);
        // With an empty queue, convert only sets an error message.
        model->convert(false);
        QCOMPARE(model->errorMessage(), std::optional<QString>("Add files first."));
        model->addFiles(files({"x.heic"}));
        // Clearing the pick leaves nothing to convert to, even with a file queued.
        model->setSelectedConversionID(std::nullopt);
        QVERIFY(!model->canConvert());
        model->convert(false);
        QCOMPARE(model->errorMessage(), std::optional<QString>("Choose what to convert to."));
        QVERIFY(!model->isConverting());
    }

    // A name that is not valid UTF-8, in an added folder or dropped on its
    // own, is queued and fails before any conversion with a message saying
    // to rename it; the other file converts.
    void undecodableNamesFailPlainly_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("in an added folder") << false;
        QTest::newRow("dropped") << true;
    }
    void undecodableNamesFailPlainly()
    {
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        const QString folder = dir.filePath("batch");
        writeFile(folder + "/b.heic", "x");
        // The bytes 0xFF and 0xFE are never valid in UTF-8, so this name is built as raw bytes
        // next to b.heic.
        const QByteArray raw = QFile::encodeName(folder) + "/a\xff\xfe.heic";
        // Names like this one are beyond QDir's removal of the temporary folder.
        const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
        // Created through open(2) on the raw bytes; O_EXCL makes the call fail if the name already
        // exists.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "x", 1), ssize_t(1));
        ::close(fd);
        std::atomic<int> conversions = 0;
        ModelDependencies deps = dependencies();
        deps.convert = [&](const ConversionRequest &request, LogCallback, ProgressCallback, std::stop_token) {
            ++conversions;
            return request.input + ".png";
        };
        auto model = makeModel(deps);
        QVERIFY(model);
        if (dropped) {
            // The URL carries the raw bytes percent-encoded, with "/" kept literal. Adding the
            // dropped file may finish after the call returns, hence the QTRY wait on the queue.
            QVERIFY(model->acceptDroppedUrls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))}));
            QTRY_COMPARE(model->queue().size(), 1);
            model->addFiles({QUrl::fromLocalFile(folder + "/b.heic")});
        } else {
            // The added folder brings in both files.
            model->addFiles({QUrl::fromLocalFile(folder)});
        }
        QCOMPARE(model->queue().size(), 2);
        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->convert(false);
        QVERIFY(finished.wait(30000));
        // Each undecodable byte shows as U+FFFD in the expected message.
        const QString message = QString("“a\uFFFD\uFFFD.heic” was not converted: its name is not valid UTF-8 text. "
                                        "Rename the file and try again.");
        // In both cases the test expects the undecodable file first in the queue, failing with
        // this message, while only b.heic reaches convert.
        QCOMPARE(model->queue()[0].state, QueueItemState::failed(message));
        QCOMPARE(model->resultMessage(), std::optional<QString>("1 converted, 1 failed"));
        QCOMPARE(conversions.load(), 1);
    }

    // The real core: a copy route and an ffmpeg route; sources untouched.
    void realRunsThroughTheCore()
    {
        // txt-to-txt is a same-format route, and wav-to-mp3 needs ffmpeg.
        ConversionCatalog catalog;
        catalog.conversions = {makeConversion("txt-to-txt", {"txt", "txt"}, "document", ConversionKind::same),
                               makeConversion("wav-to-mp3", {"wav", "mp3"}, "audio")};
        FakeDesktop desktop;
        auto model = makeModel(realDependencies(catalog, "real.ini", desktop));
        QVERIFY(model);
        // Without ffmpeg the test is skipped rather than failed.
        if (!model->isToolInstalled("ffmpeg"))
            QSKIP("ffmpeg is not installed (scripts/setup.sh installs it)");

        QTemporaryDir work;
        writeFile(work.filePath("notes.txt"), "Grüße\n");
        // One second of 8 kHz mono 16-bit silence.
        QByteArray wav;
        {
            QDataStream out(&wav, QIODevice::WriteOnly);
            out.setByteOrder(QDataStream::LittleEndian);
            // Data bytes for one second: 8000 samples × 2 bytes × 1 channel = 16000.
            const quint32 dataSize = 16000;
            out.writeRawData("RIFF", 4);
            // The RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk and
            // the 8-byte data header (36 bytes in all), plus the data.
            out << quint32(36 + dataSize);
            out.writeRawData("WAVEfmt ", 8);
            // fmt chunk: size 16, PCM format 1, one channel, 8000 Hz, byte rate 16000, block align
            // 2 bytes, 16 bits per sample.
            out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
                << quint16(16);
            out.writeRawData("data", 4);
            out << dataSize;
            out.writeRawData(QByteArray(dataSize, '\0').constData(), dataSize);
        }
        writeFile(work.filePath("tone.wav"), wav);
        // The sources are read before the runs so they can be compared byte for byte afterwards.
        const QByteArray textBefore = readFile(work.filePath("notes.txt"));
        const QByteArray wavBefore = readFile(work.filePath("tone.wav"));
        // The temporary folder is shared: another program's items, even ones
        // named much like ours, are not this run's to account for.
        const auto ourTemporaryItems = [] {
            QDir temp = QDir::temp();
            temp.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            temp.setNameFilters({"Velmora-*"});
            // CaseSensitive makes the pattern match case exactly, so the foreign file below, whose
            // prefix differs only in case, stays out of the list.
            temp.setFilter(temp.filter() | QDir::CaseSensitive);
            return temp.entryList();
        };
        // Another program's file with a near-identical name, made before the snapshot; the listing
        // must ignore it, and it is removed at the end.
        const QString foreign = QDir::temp().filePath("velmora-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        writeFile(foreign, "another program's");
        const QStringList temporaryBefore = ourTemporaryItems();

        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->addFiles({QUrl::fromLocalFile(work.filePath("notes.txt"))});
        model->setSelectedConversionID("txt-to-txt");
        model->convert(false);
        QVERIFY(finished.wait(60000));
        QVERIFY2(model->resultMessage() == std::optional<QString>("1 converted"), qPrintable(model->logLines().join('\n')));
        // The same-format route writes a "-converted" file beside the source with identical bytes.
        QCOMPARE(readFile(work.filePath("notes-converted.txt")), textBefore);

        model->clearQueue();
        model->addFiles({QUrl::fromLocalFile(work.filePath("tone.wav"))});
        model->setSelectedConversionID("wav-to-mp3");
        model->convert(false);
        // The spy is reused, and wait returns on the next emission, which is the second run's.
        QVERIFY(finished.wait(120000));
        QVERIFY2(model->resultMessage() == std::optional<QString>("1 converted"), qPrintable(model->logLines().join('\n')));
        QCOMPARE(model->overallProgress(), 1.0);
        const QString output = work.filePath("tone-converted.mp3");
        QCOMPARE(model->completedOutputs(), QList<QUrl>{QUrl::fromLocalFile(output)});
        const QByteArray mp3 = readFile(output);
        // An MP3 file starts either with an ID3 tag or with an MPEG frame header, whose sync is
        // the 11 set bits checked in the first two bytes.
        QVERIFY(mp3.startsWith("ID3") || (mp3.size() > 2 && uchar(mp3[0]) == 0xFF && (uchar(mp3[1]) & 0xE0) == 0xE0));
        QVERIFY(model->logLines().first() == "[1/1] tone.wav");
        QVERIFY(model->logLines().contains("Route: WAV \u2192 MP3"));
        QCOMPARE(readFile(work.filePath("notes.txt")), textBefore);
        QCOMPARE(readFile(work.filePath("tone.wav")), wavBefore);
        // The run leaves the shared temporary folder's matching items as they were before it.
        QCOMPARE(ourTemporaryItems(), temporaryBefore);
        QVERIFY(QFile::remove(foreign));
    }

    // A PDF of three pages made a picture through the real core: its
    // first page is written, and the file's row says so beside the result.
    void firstPageOfAPdfOnTheRow()
    {
        ConversionCatalog catalog;
        catalog.conversions = {makeConversion("pdf-to-png", {"pdf", "png"}, "document")};
        FakeDesktop desktop;
        auto model = makeModel(realDependencies(catalog, "pages.ini", desktop));
        QVERIFY(model);
        // sips must be present here; without it this test fails rather than being skipped.
        QVERIFY(model->isToolInstalled("sips"));

        QTemporaryDir work;
        // A three-page PDF, so only its first page can become the picture.
        writeFile(work.filePath("three.pdf"), emptyPagesPdf(3));
        QSignalSpy finished(model.get(), &ConverterViewModel::conversionRunFinished);
        model->addFiles({QUrl::fromLocalFile(work.filePath("three.pdf"))});
        model->setSelectedConversionID("pdf-to-png");
        model->convert(false);
        QVERIFY(finished.wait(60000));
        QVERIFY2(model->resultMessage() == std::optional<QString>("1 converted"), qPrintable(model->logLines().join('\n')));
        const QueueItemState &state = model->queue().first().state;
        QCOMPARE(state.kind(), QueueItemState::Kind::done);
        QCOMPARE(state.output(), QUrl::fromLocalFile(work.filePath("three-converted.png")));
        // The row's message is the page warning, and the log carries the same warning with the
        // "Warning: " prefix.
        QCOMPARE(state.message(), QStringLiteral("Only the first of 3 pages was converted."));
        QVERIFY(model->logLines().contains("Warning: Only the first of 3 pages was converted."));
        QCOMPARE(QImage(work.filePath("three-converted.png")).size(), QSize(417, 417));  // 200 points at 150 dpi
    }
};

QTEST_GUILESS_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
