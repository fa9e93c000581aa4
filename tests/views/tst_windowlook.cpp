// The main window drawn with the real catalog, light and dark, in the states a
// user sees most: nothing queued, a batch after a run with engines missing, a
// route whose system tool is missing, a drag over the window and a search
// that finds nothing. Each picture is written to the test's temporary folder
// for a person to look at; the checks sample colours where colour is what
// matters.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "core/catalog/CatalogStore.h"
#include "views/browser/ConversionBrowser.h"
#include "views/inspector/ConversionInspector.h"
#include "views/kit/Theme.h"
#include "views/sidebar/CategorySidebar.h"
#include "views/window/DropOverlay.h"
#include "views/window/FileDropTarget.h"
#include "views/window/SheetRouter.h"
#include "views/sheets/SheetDialog.h"

#include <QDir>
#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

using namespace ViewTest;

// Qt Test runs the private slots in declaration order. It calls initTestCase once, then each test
// function once per data row, and cleanup after each of those runs.
class WindowLook : public QObject {
    Q_OBJECT

private:
    // Absolute folder path set in initTestCase. save writes every picture into it, so all runs of
    // the suite overwrite the same files.
    QString m_outputs;

    // A failing QVERIFY here returns only from this helper. The failure is still recorded against
    // the test function that called it.
    void save(const QImage &image, const QString &name)
    {
        QVERIFY(image.save(QDir(m_outputs).filePath(name + QStringLiteral(".png"))));
    }

    // Only the exact string "dark" selects the dark appearance. Any other text, including a
    // misspelt row value, falls back to light.
    static Theme::Appearance appearanceFrom(const QString &name)
    {
        return name == QStringLiteral("dark") ? Theme::Appearance::dark : Theme::Appearance::light;
    }

private slots:
    void initTestCase()
    {
        // With test mode on, QStandardPaths points at test locations, so anything the model or
        // harness writes there stays apart from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        m_outputs = QDir::temp().filePath(QStringLiteral("window-look"));
        // mkpath creates missing parent folders and does nothing if the folder already exists.
        QDir().mkpath(m_outputs);
        qInfo().noquote() << "pictures in" << m_outputs;
    }

    // Restores the light appearance after every test function, so a dark row never leaks into the
    // next test.
    void cleanup() { Theme::apply(*qApp, Theme::Appearance::light); }

    // Each Tab stop of the window shows that it has the focus: its pixels
    // differ from the same stop without it.
    void everyTabStopShowsFocus_data()
    {
        // Each newRow runs everyTabStopShowsFocus once with that row's appearance string.
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void everyTabStopShowsFocus()
    {
        QFETCH(QString, appearance);
        Theme::apply(*qApp, appearanceFrom(appearance));
        Harness harness;
        ConverterViewModel &model = harness.start();
        model.addFiles({harness.file(QStringLiteral("a.mp4")), harness.file(QStringLiteral("b.mp4"))});
        MainWindow window(&model);
        showWindow(window);
        window.activateWindow();
        // Tab presses go to the focus widget. Without an active window, QApplication::focusWidget
        // can be null and the loop would stop at once.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSet<QWidget *> seen;
        QStringList unmarked;
        // The loop stops at the first Tab that yields no focus widget or lands on a stop already
        // seen. For example, with 14 stops the 15th press returns to the first and the loop ends
        // with seen.size() == 14. The cap of 60 bounds the loop.
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *stop = QApplication::focusWidget();
            if (!stop || seen.contains(stop))
                break;
            seen.insert(stop);
            const qreal dpr = window.devicePixelRatioF();
            // The widget's rectangle in window coordinates, grown by 3 px on every side so a focus
            // ring drawn just outside the widget falls inside the compared area.
            const QRect area = QRect(stop->mapTo(&window, QPoint()), stop->size()).adjusted(-3, -3, 3, 3);
            // grab returns an image in device pixels, so the rectangle is scaled. At ratio 2, an
            // area at (97,47) of 86×30 becomes (194,94) of 172×60.
            const QRect pixels(area.topLeft() * dpr, area.size() * dpr);
            const QImage focused = grab(window).copy(pixels);
            // Moving focus to the window takes it off the stop, so the second grab shows the same
            // region without the focus mark.
            window.setFocus(Qt::TabFocusReason);
            const QImage plain = grab(window).copy(pixels);
            // Identical pixels mean focus draws nothing visible on this stop. The class name and
            // object name are recorded to identify it in the failure message.
            if (focused == plain)
                unmarked.append(QString::fromLatin1(stop->metaObject()->className()) + u' ' + stop->objectName());
            // Focus is put back on the stop so the next Tab continues from it rather than from the
            // window.
            stop->setFocus(Qt::TabFocusReason);
        }
        // Requiring more than 10 distinct stops catches a focus chain that ends early, which would
        // otherwise pass with few or no stops checked.
        QVERIFY(seen.size() > 10);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
    }

    // A window that is not the active one draws its accent grey; with the
    // palette of the screenshot pictures it draws as the active one.
    void inactiveWindowLooksInactive_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void inactiveWindowLooksInactive()
    {
        QFETCH(QString, appearance);
        Theme::apply(*qApp, appearanceFrom(appearance));
        Harness harness;
        ConverterViewModel &model = harness.start();
        model.addFiles({harness.file(QStringLiteral("a.mp4"))});
        MainWindow window(&model);
        showWindow(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *convert = window.findChild<QPushButton *>(QStringLiteral("convertButton"));
        QVERIFY(convert->isEnabled());
        // A point 10 px in from the button's left edge at half its height, inside the button's
        // fill.
        const QPoint probe(10, convert->height() / 2);
        // The colour is read from a grab of the whole window, with the probe given in the button's
        // own coordinates.
        const QColor active = pixelAt(grab(window), convert, probe, &window);
        QVERIFY(near(active, Theme::color(Theme::Role::accent, appearanceFrom(appearance)), 12));

        // A second top-level widget takes activation away from the main window. It is destroyed
        // when the test function returns.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window.isActiveWindow());
        const QImage inactiveImage = grab(window);
        save(inactiveImage, QStringLiteral("inactive-") + appearance);
        const QColor inactive = pixelAt(inactiveImage, convert, probe, &window);
        // The inactive colour must differ from the active one by more than the tolerance of 30.
        // The message prints the colour actually found.
        QVERIFY2(!near(active, inactive, 30), qPrintable(inactive.name()));

        // The window is still inactive, checked on the next line. A match with the active colour
        // therefore shows the effect of the alwaysActive palette, not of activation.
        QApplication::setPalette(Theme::alwaysActive(QApplication::palette()));
        QVERIFY(!window.isActiveWindow());
        QVERIFY(near(pixelAt(grab(window), convert, probe, &window), active));
    }

    void emptyWindow_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    // Nothing queued, every engine working: the panes in their resting state.
    void emptyWindow()
    {
        QFETCH(QString, appearance);
        const Theme::Appearance look = appearanceFrom(appearance);
        Theme::apply(*qApp, look);
        Harness harness;
        // Unlike the focus tests, this one starts the model with the catalog loaded by
        // CatalogStore.
        ConverterViewModel &model = harness.start(CatalogStore::load());
        MainWindow window(&model);
        showWindow(window);
        const QImage image = grab(window);
        save(image, QStringLiteral("empty-") + appearance);

        // The sidebar and the browser stand on their own backgrounds.
        QCOMPARE_NE(Theme::color(Theme::Role::controlBackground, look), Theme::color(Theme::Role::windowBackground, look));
        // Sampled 4 px in from the sidebar's left edge at mid-height, away from any row text.
        QVERIFY(near(pixelAt(image, window.sidebar(), QPoint(4, window.sidebar()->height() / 2), &window),
                     Theme::color(Theme::Role::controlBackground, look)));
        QVERIFY(near(pixelAt(image, window.browser(), QPoint(6, 6), &window),
                     Theme::color(Theme::Role::windowBackground, look)));
        // Nothing queued: Convert is disabled, so its fill is not the accent colour.
        auto *convert = window.findChild<QPushButton *>(QStringLiteral("convertButton"));
        QVERIFY(!convert->isEnabled());
        // For this negative check the tolerance is 20, so a fill merely close to the accent still
        // fails.
        QVERIFY(!near(pixelAt(image, convert, QPoint(6, convert->height() / 2), &window),
                      Theme::color(Theme::Role::accent, look), 20));
    }

    void batchAfterRun_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    // Files queued and converted once: done, failed and waiting rows, the
    // result line, and the requirement rows of a route that needs a missing
    // engine.
    void batchAfterRun()
    {
        QFETCH(QString, appearance);
        const Theme::Appearance look = appearanceFrom(appearance);
        Theme::apply(*qApp, look);
        Harness harness;
        *harness.scanResult = statuses({QStringLiteral("pandoc"), QStringLiteral("soffice"), QStringLiteral("unar")},
                                       {QStringLiteral("magick")});
        // scanResult is replaced before start, so the model begins with these tool statuses rather
        // than the harness's own.
        ConverterViewModel &model = harness.start(CatalogStore::load());
        model.addFiles({harness.file(QStringLiteral("holiday-clip.mov")), harness.file(QStringLiteral("fail-interview.mov")),
                        harness.file(QStringLiteral("<b>clip.mov")),
                        harness.file(QStringLiteral("a-very-long-recording-name-from-the-conference-room.mov"))});
        model.setSelectedConversionID(QStringLiteral("mov-to-gif"));
        // The spy is created before convert, so a run that finishes quickly still records the
        // signal.
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        model.convert(true);
        // Waits at most 10 seconds for conversionRunFinished.
        QVERIFY(finished.wait(10000));
        // Added after the run, so this file is never converted and its row stays waiting beside
        // the finished ones.
        model.addFiles({harness.file(QStringLiteral("notes.md"))});
        // The window is built after the run, so it is drawn from the model's state as it stands at
        // this point.
        MainWindow window(&model);
        showWindow(window);
        const QImage image = grab(window);
        save(image, QStringLiteral("batch-") + appearance);

        // Convert is enabled: its fill is the accent colour.
        auto *convert = window.findChild<QPushButton *>(QStringLiteral("convertButton"));
        QVERIFY(convert->isEnabled());
        QVERIFY(near(pixelAt(image, convert, QPoint(6, convert->height() / 2), &window),
                     Theme::color(Theme::Role::accent, look), 12));
    }

    void missingSystemTool()
    {
        Theme::apply(*qApp, Theme::Appearance::light);
        Harness harness;
        *harness.scanResult = statuses({QStringLiteral("sips"), QStringLiteral("magick"), QStringLiteral("ffmpeg")});
        ConverterViewModel &model = harness.start(CatalogStore::load());
        model.addFiles({harness.file(QStringLiteral("IMG_2041.heic"))});
        model.setSelectedConversionID(QStringLiteral("heic-to-png"));
        MainWindow window(&model);
        showWindow(window);
        save(grab(window), QStringLiteral("system-tool-missing-light"));
        // Passes only if the window created a widget named after the sips requirement.
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("requirement-sips")));
    }

    void dragOverWindow()
    {
        Theme::apply(*qApp, Theme::Appearance::dark);
        Harness harness;
        ConverterViewModel &model = harness.start(CatalogStore::load());
        MainWindow window(&model);
        showWindow(window);
        QMimeData data;
        data.setUrls({harness.file(QStringLiteral("a.png"))});
        // The drag is simulated by sending the enter event straight to the window at (600,300). No
        // real drag operation takes place.
        QDragEnterEvent enter(QPoint(600, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(window.dropOverlay()->isVisible());
        const QImage image = grab(window);
        save(image, QStringLiteral("drag-dark"));
        // The panel in the middle is drawn on the window background.
        const QRect panel = window.dropOverlay()->panelRect();
        // The point lies 20 px right of the panel's left edge and 6 px above its bottom. panelRect
        // is in overlay coordinates, hence the overlay as the reference widget.
        QVERIFY(near(pixelAt(image, window.dropOverlay(), panel.topLeft() + QPoint(20, panel.height() - 6), &window),
                     Theme::color(Theme::Role::windowBackground, Theme::Appearance::dark)));
        QDragLeaveEvent leave;
        // The leave event must hide the overlay again. Otherwise it would cover the window after a
        // cancelled drag.
        QApplication::sendEvent(&window, &leave);
        QVERIFY(!window.dropOverlay()->isVisible());
    }

    // A run in progress: the bar and Stop in place of Convert, a spinner in
    // the row being converted, the activity log open.
    void runInProgress()
    {
        Theme::apply(*qApp, Theme::Appearance::dark);
        Harness harness;
        ConverterViewModel &model = harness.start(CatalogStore::load());
        model.addFiles({harness.file(QStringLiteral("first.mp4")), harness.file(QStringLiteral("hold-second.mp4")),
                        harness.file(QStringLiteral("third.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        MainWindow window(&model);
        showWindow(window);
        // The log is opened before the run starts so it appears in the picture.
        window.findChild<QAbstractButton *>(QStringLiteral("activityLogToggle"))->click();
        model.convert(true);
        // QTRY_VERIFY polls with the event loop running until the second queue item reports
        // converting, or the default timeout fails the test.
        QTRY_VERIFY(model.queue().at(1).state.kind() == QueueItemState::Kind::converting);
        QTRY_VERIFY(model.overallProgress() > 0.4);
        save(grab(window), QStringLiteral("running-dark"));
        // While the run is active, Stop must be visible.
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("stopButton"))->isVisible());
    }

    void sheetOverWindow()
    {
        Theme::apply(*qApp, Theme::Appearance::light);
        Harness harness;
        ConverterViewModel &model = harness.start(CatalogStore::load());
        MainWindow window(&model);
        showWindow(window);
        model.setActiveSheet(ActiveSheet::legal());
        // flushRefresh is called after the sheet is set so that the router has a dialog before
        // currentDialog is read.
        window.flushRefresh();
        QWidget *sheet = window.router()->currentDialog();
        QVERIFY(sheet);
        // Processing events lets the dialog lay out and paint before it is grabbed on its own.
        QApplication::processEvents();
        save(sheet->grab().toImage(), QStringLiteral("sheet-legal-light"));
    }

    void searchFindsNothing()
    {
        Theme::apply(*qApp, Theme::Appearance::light);
        Harness harness;
        ConverterViewModel &model = harness.start(CatalogStore::load());
        model.setSelectedCategory(ConversionCategory::audio);
        // The category and search text are set before the window exists, so the window opens
        // already filtered.
        model.setSearchText(QStringLiteral("zzz"));
        MainWindow window(&model);
        showWindow(window);
        save(grab(window), QStringLiteral("no-results-light"));
        // The placeholder must be visible when no conversion matches the search.
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("noConversionsPlaceholder"))->isVisible());
    }
};

// QTEST_MAIN creates the application object and runs every slot of WindowLook. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowLook)
#include "tst_windowlook.moc"
