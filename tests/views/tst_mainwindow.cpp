// The main window as a whole: files dropped anywhere on it (over the search
// field and the empty queue's own zone too) are queued, with the overlay
// showing while they hover; model changes redraw once per turn of the event
// loop; names that look like markup show as typed; every control can be
// reached with Tab and has a name; a focused push button answers Return and
// Enter; the run's summary marks a run with failures apart from one
// without; a reveal that no file manager shows says where the files are.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/inspector/EmptyDropZone.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Theme.h"
#include "views/window/AppActions.h"
#include "views/window/DropOverlay.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

using namespace ViewTest;

namespace {

// The widget a drag at `position` (window coordinates) goes to, found the way
// Qt's window delivers drag events: the child there, or its nearest parent
// that accepts drops.
QWidget *dropTargetAt(QWidget *window, const QPoint &position)
{
    // childAt gives the deepest child under the point; a null result means no child is there, so
    // the search starts from the window itself.
    QWidget *widget = window->childAt(position);
    if (!widget)
        widget = window;
    // Climbs parent by parent and stops at the first widget that accepts drops, or at the
    // top-level window, whichever comes first.
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    // The climb can end at a window that does not accept drops, so this final check returns null
    // then, meaning nothing at that point takes drags.
    return widget && widget->acceptDrops() ? widget : nullptr;
}

// Each flag stays false when its step never ran: with no target all three are false, and a refused
// enter leaves dropAccepted false.
struct DragResult {
    bool enterAccepted = false;
    bool overlayShown = false;
    bool dropAccepted = false;
};

// Drags `data` to `position`, notes whether the overlay shows, and drops it there.
DragResult dragAndDrop(MainWindow &window, const QPoint &position, QMimeData &data)
{
    DragResult result;
    // centreOf returns a null QPoint for an unknown name, so a wrong object name drags to the
    // window's top-left corner rather than failing here.
    QWidget *target = dropTargetAt(&window, position);
    if (!target)
        return result;
    // The events are sent straight to the target, not routed through the window, so they must
    // carry the target's own coordinates.
    const QPoint local = target->mapFrom(&window, position);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    // The overlay is read between enter and drop, because callers also check that the drop hides
    // it again.
    result.overlayShown = window.dropOverlay()->isVisible();
    // A refused enter ends the drag here, as Qt would not deliver a drop after one; dropAccepted
    // then stays false.
    if (!result.enterAccepted)
        return result;
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    return result;
}

// Maps the named widget's centre into window coordinates; an unknown name gives a null QPoint,
// which is (0,0).
QPoint centreOf(MainWindow &window, const QString &objectName)
{
    auto *widget = window.findChild<QWidget *>(objectName);
    return widget ? widget->mapTo(&window, widget->rect().center()) : QPoint();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-only locations, so the tests do not read or
        // write the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // Applied once before any window is built, so every test runs under the same light
        // palette.
        Theme::apply(*qApp, Theme::Appearance::light);
    }

    // Each row is the object name of the widget the drop lands over; dropTargetAt sends the drag
    // to it or to its nearest parent that accepts drops.
    void droppedFilesAndFoldersAreQueued_data()
    {
        QTest::addColumn<QString>("over");
        QTest::newRow("search field") << QStringLiteral("searchField");
        QTest::newRow("empty queue's drop zone") << QStringLiteral("emptyDropZone");
        QTest::newRow("conversion list") << QStringLiteral("conversionList");
        QTest::newRow("category list") << QStringLiteral("categoryList");
        QTest::newRow("convert button") << QStringLiteral("convertButton");
    }

    void droppedFilesAndFoldersAreQueued()
    {
        QFETCH(QString, over);
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);

        // Four files are made, three of them inside album, one of which is hidden; dropping the
        // album folder must add only its two visible files.
        const QUrl photo = harness.file(QStringLiteral("photo.heic"));
        harness.file(QStringLiteral("album/one.png"));
        harness.file(QStringLiteral("album/two.png"));
        harness.file(QStringLiteral("album/.hidden.png"));
        QMimeData data;
        // The folder's URL comes from the harness folder's path, since harness.file is called only
        // for files.
        data.setUrls({photo, QUrl::fromLocalFile(harness.folder.filePath(QStringLiteral("album")))});

        // With photo.heic and the album folder dropped, the expected queue is photo.heic, one.png
        // and two.png, three in all, with .hidden.png left out.
        const DragResult result = dragAndDrop(window, centreOf(window, over), data);
        QVERIFY(result.enterAccepted);
        QVERIFY(result.overlayShown);
        QVERIFY(result.dropAccepted);
        QVERIFY(!window.dropOverlay()->isVisible());
        // QTRY_COMPARE keeps running the event loop until the count matches, since queueing may
        // finish after the drop event returns.
        QTRY_COMPARE(model.queue().size(), 3);
        QStringList names;
        for (const QueueItem &item : model.queue())
            names.append(item.url.fileName());
        // Sorted, so the check does not depend on the order in which the folder's files are
        // listed.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("one.png"), QStringLiteral("photo.heic"), QStringLiteral("two.png")}));
    }

    void dragsWithoutFilesAreRefused()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QMimeData data;
        // Text plus a remote https URL: neither is a local file, so the enter must be refused and
        // the overlay must stay hidden.
        data.setText(QStringLiteral("just text"));
        data.setUrls({QUrl(QStringLiteral("https://velmora.example/file.png"))});
        const DragResult result = dragAndDrop(window, centreOf(window, QStringLiteral("conversionList")), data);
        QVERIFY(!result.enterAccepted);
        QVERIFY(!result.overlayShown);
        // Running pending events first means any late addition to the queue would still be caught
        // by the next check.
        QCoreApplication::processEvents();
        QVERIFY(model.queue().isEmpty());
    }

    // Hovering the empty queue's zone thickens its border in the accent
    // colour and shows the window's overlay; leaving restores both.
    void dropZoneHover()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *zone = window.findChild<EmptyDropZone *>(QStringLiteral("emptyDropZone"));
        QMimeData data;
        data.setUrls({harness.file(QStringLiteral("a.png"))});
        // The events are sent straight to the zone, so this checks the zone's own handling without
        // going through dropTargetAt.
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QVERIFY(zone->isDropTargeted());
        QVERIFY(window.dropOverlay()->isVisible());
        QDragLeaveEvent leave;
        QApplication::sendEvent(zone, &leave);
        QVERIFY(!zone->isDropTargeted());
        QVERIFY(!window.dropOverlay()->isVisible());
    }

    // Twenty assignments in one turn of the event loop paint once.
    void modelChangesRefreshOncePerTurn()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QSignalSpy refreshed(&window, &MainWindow::refreshed);
        // Ten passes times two setters gives twenty assignments; the last pass, i = 10, sets "m"
        // (10 % 3 = 1) and the all filter (10 % 2 = 0).
        for (int i = 1; i <= 10; ++i) {
            model.setSearchText(QStringLiteral("m").repeated(i % 3));
            model.setKindFilter(i % 2 ? ConversionKindFilter::direct : ConversionKindFilter::all);
        }
        // Nothing is emitted while the setters run; the refresh waits for the event loop.
        QCOMPARE(refreshed.count(), 0);
        // Two passes of the event queue; the count is still exactly one after both, so the first
        // refresh does not schedule another.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(refreshed.count(), 1);
        // The refresh read the last values.
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("searchField"))->text(), QStringLiteral("m"));
    }

    // File names and messages are data, never markup: every label is plain text.
    void namesThatLookLikeMarkupShowAsTyped()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        // Two names with tag-like text, converted below, so that the queue and the run's results
        // and messages all have to show them.
        model.addFiles({harness.file(QStringLiteral("<b>clip.mp4")), harness.file(QStringLiteral("<i>fail</i>.mp4"))});
        MainWindow window(&model);
        showWindow(window);
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        model.convert(true);
        QVERIFY(finished.wait(10000));
        // flushRefresh redraws now instead of waiting for the deferred refresh, so the labels read
        // next hold the finished run.
        window.flushRefresh();
        // Every QLabel in the window is checked, including labels filled in only after the run; a
        // failure prints the offending text.
        for (QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        auto *queue = window.findChild<QAbstractItemView *>(QStringLiteral("queueList"));
        // Row 0 is the first file added, and it must show its name exactly as typed.
        QCOMPARE(queue->model()->index(0, 0).data().toString(), QStringLiteral("<b>clip.mp4"));
    }

    // The shared commands are enabled from the model's state at each refresh.
    void actionsFollowTheModel()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        AppActions &actions = *window.actions();
        const auto enabled = [&](AppActionID id) { return actions.action(id)->isEnabled(); };
        // With an empty queue and no conversion chosen, only adding files is enabled.
        QVERIFY(enabled(AppActionID::addFiles));
        QVERIFY(!enabled(AppActionID::convert));
        QVERIFY(!enabled(AppActionID::clearFileList));

        model.addFiles({harness.file(QStringLiteral("hold.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        // Action states change only at a refresh, so it is forced here before reading them.
        window.flushRefresh();
        QVERIFY(enabled(AppActionID::convert));
        QVERIFY(enabled(AppActionID::clearFileList));

        actions.action(AppActionID::convert)->trigger();
        // The comma expression flushes a refresh on each poll before checking isConverting, so the
        // states read next reflect the running conversion.
        QTRY_VERIFY((window.flushRefresh(), model.isConverting()));
        QVERIFY(!enabled(AppActionID::addFiles));
        QVERIFY(!enabled(AppActionID::convert));
        QVERIFY(!enabled(AppActionID::clearFileList));
        // Each action's object name must equal its id's raw value.
        for (AppActionID id : allAppActionIDs())
            QCOMPARE(actions.action(id)->objectName(), rawValue(id));
    }

    // The arrow keys move through the categories and filter at once.
    void categoriesByKeyboard()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *categories = window.findChild<QAbstractItemView *>(QStringLiteral("categoryList"));
        categories->setFocus();
        QTest::keyClick(categories, Qt::Key_Down);
        QTest::keyClick(categories, Qt::Key_Down);
        // Two Downs land on video and one Up lands on audio; the later row check shows that audio
        // is row 1.
        QCOMPARE(model.selectedCategory(), ConversionCategory::video);
        QTest::keyClick(categories, Qt::Key_Up);
        QCOMPARE(model.selectedCategory(), ConversionCategory::audio);
        // The view's current index is set from the model at a refresh, so one is forced before
        // reading it.
        window.flushRefresh();
        QCOMPARE(categories->currentIndex().row(), 1);
    }

    // Return and keypad Enter press a focused push button, as Space does;
    // with Ctrl, Return stays the window's shortcut.
    void enterPressesFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Convert, Return") << "convertButton" << int(Qt::Key_Return) << int(Qt::NoModifier);
        // Keypad Enter is sent with KeypadModifier, the way a real keypad press arrives.
        QTest::newRow("Convert, keypad Enter") << "convertButton" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Clear, Return") << "clearButton" << int(Qt::Key_Return) << int(Qt::NoModifier);
    }
    void enterPressesFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // A queued file and a chosen conversion make the convert and clear buttons enabled, which
        // the check below requires.
        model.addFiles({harness.file(QStringLiteral("clip.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        auto *pushButton = window.findChild<QPushButton *>(button);
        QVERIFY(pushButton && pushButton->isVisible() && pushButton->isEnabled());
        // TabFocusReason gives the button focus as keyboard navigation would.
        pushButton->setFocus(Qt::TabFocusReason);
        QVERIFY(pushButton->hasFocus());
        QSignalSpy clicked(pushButton, &QPushButton::clicked);
        QTest::keyClick(pushButton, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // wait lets the click arrive through the event loop; a count of exactly one rules out the
        // key firing it twice.
        QVERIFY(clicked.wait(5000));
        QCOMPARE(clicked.size(), 1);
    }

    // The summary's mark: the check for a run where every file converted,
    // a mark of its own where some converted and some failed, the plain
    // note where none converted.
    void summaryMarksAMixedRun_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("color");
        // Names starting with "fail " are the ones each row counts as failed; colour roles travel
        // as int, which a test data column can hold directly.
        QTest::newRow("all converted") << QStringList{"a.mp4", "b.mp4"} << "checkmark.circle.fill"
                                       << int(Theme::Role::green);
        QTest::newRow("one of three failed") << QStringList{"a.mp4", "fail b.mp4", "c.mp4"}
                                             << "exclamationmark.triangle.fill" << int(Theme::Role::orange);
        QTest::newRow("all failed") << QStringList{"fail a.mp4", "fail b.mp4"} << "info.circle"
                                    << int(Theme::Role::secondaryText);
    }
    void summaryMarksAMixedRun()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, symbol);
        QFETCH(int, color);
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QList<QUrl> urls;
        for (const QString &name : files)
            urls.append(harness.file(name));
        model.addFiles(urls);
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        // Clicking the real button, rather than calling the model, also checks the button's wiring
        // to the conversion.
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        auto *mark = window.findChild<SymbolView *>(QStringLiteral("resultSymbol"));
        QVERIFY(mark && mark->isVisible());
        QCOMPARE(mark->symbol(), symbol);
        // Compared as int to match the column's type.
        QCOMPARE(int(mark->colorRole()), color);
    }

    // Show in Finder that no file manager answers says so, and where the
    // converted files are; one that shows them says nothing.
    void revealSaysWhenNoFileManagerOpens_data()
    {
        QTest::addColumn<bool>("shows");
        QTest::newRow("no file manager") << false;
        QTest::newRow("a file manager") << true;
    }
    void revealSaysWhenNoFileManagerOpens()
    {
        QFETCH(bool, shows);
        Harness harness;
        *harness.revealShows = shows;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        model.addFiles({harness.file(QStringLiteral("clip.mp4")), harness.file(QStringLiteral("talk.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        auto *reveal = window.findChild<QPushButton *>(QStringLiteral("showOutputsButton"));
        QVERIFY(reveal && reveal->isVisible());
        QTest::mouseClick(reveal, Qt::LeftButton);
        // Either way, exactly one reveal request is made for the click.
        QCOMPARE(harness.revealed->size(), 1);
        if (shows) {
            QVERIFY(harness.alerts->isEmpty());
            return;
        }
        QCOMPARE(harness.alerts->size(), 1);
        QCOMPARE(harness.alerts->first().message, QStringLiteral("No file manager opened"));
        // The folder comes from the first URL of the first reveal request: for /d/clip.gif it is
        // /d, and the note reads "The 2 converted files are in /d.".
        const QString folder = QFileInfo(harness.revealed->first().first().toLocalFile()).absolutePath();
        QCOMPARE(harness.alerts->first().informativeText,
                 QStringLiteral("The 2 converted files are in ") + folder + QLatin1Char('.'));
    }

    // Tab reaches the controls in reading order, and each has a name.
    void tabOrderAndNames()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        model.addFiles({harness.file(QStringLiteral("clip.mp4"))});
        MainWindow window(&model);
        showWindow(window);
        QStringList chain;
        QWidget *start = window.findChild<QWidget *>(QStringLiteral("categoryList"));
        QWidget *widget = start;
        // Walks the focus chain once from categoryList until it returns to the start or ends; it
        // keeps only widgets Tab can stop on, which are visible in the window, tab-focusable and
        // enabled.
        do {
            if (widget->isVisibleTo(&window) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()) {
                // On failure, the message names the widget's class and object name.
                QVERIFY2(!widget->accessibleName().isEmpty(),
                         qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                                 widget->objectName())));
                chain.append(widget->objectName());
            }
            widget = widget->nextInFocusChain();
        } while (widget && widget != start);
        const QStringList expected = {QStringLiteral("categoryList"),  QStringLiteral("searchField"),
                                      QStringLiteral("kindPicker"),    QStringLiteral("conversionList"),
                                      QStringLiteral("queueList"),     QStringLiteral("addFilesButton"),
                                      QStringLiteral("convertButton"), QStringLiteral("activityLogToggle")};
        // Only relative order is checked: each name must appear after the previous one, and other
        // widgets may sit between them; a missing name gives -1, which is never greater than last,
        // so the check fails.
        qsizetype last = -1;
        for (const QString &name : expected) {
            const qsizetype at = chain.indexOf(name);
            QVERIFY2(at > last, qPrintable(name + QStringLiteral(" in ") + chain.join(QLatin1Char(','))));
            last = at;
        }
    }
};

// QTEST_MAIN builds the application object the widgets need and runs each private slot in turn.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
