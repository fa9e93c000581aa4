// The sheet router: one dialog for the model's active sheet, kept while the id
// stays, swapped when it changes, closed when it becomes none; dismissing a
// sheet writes none back, closing one on the model's behalf never does.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/kit/Theme.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/AppActions.h"
#include "views/window/SheetRouter.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace ViewTest;

// Each function builds its own Harness, model and window, then drives sheets through
// model.setActiveSheet. Every read of the router comes after window.flushRefresh, so the router
// has acted on the latest value.
class SheetRouterTest : public QObject {
    Q_OBJECT

private:
    // Flushes the window first so the router has caught up, and returns an empty string when no
    // sheet is open.
    static QString openID(MainWindow &window)
    {
        window.flushRefresh();
        return window.router()->currentSheetID();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The light look is applied once for the whole run, before any window is built.
        Theme::apply(*qApp, Theme::Appearance::light);
    }

    void keepsClosesAndSwaps()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);

        model.setActiveSheet(ActiveSheet::coverage());
        QCOMPARE(openID(window), QStringLiteral("coverage"));
        // QPointer turns null if the router deletes the dialog, so later checks can tell a deleted
        // dialog from a hidden one.
        QPointer<SheetDialog> coverage = window.router()->currentDialog();
        QVERIFY(coverage->isVisible());
        // Window-modal: the dialog blocks only the main window, not the whole application.
        QCOMPARE(coverage->windowModality(), Qt::WindowModal);

        // The same id again keeps the dialog.
        model.setActiveSheet(ActiveSheet::coverage());
        QCOMPARE(openID(window), QStringLiteral("coverage"));
        QCOMPARE(window.router()->currentDialog(), coverage.data());

        // Another id swaps it.
        model.setActiveSheet(ActiveSheet::engineSetup());
        QCOMPARE(openID(window), QStringLiteral("engineSetup"));
        QVERIFY(window.router()->currentDialog() != coverage.data());
        // This passes whether the swapped-out dialog was deleted (null pointer) or only hidden.
        QVERIFY(!coverage || !coverage->isVisible());

        // A new engine prompt is a new sheet even with the same contents.
        EnginePrompt prompt{QUuid::createUuid(), {QStringLiteral("ffmpeg")}, QStringLiteral("to convert"), 0, 1};
        // The prompt carries a fresh uuid, two counts of 0 and 1, and the same tool and purpose it
        // will keep below. Only the uuid changes between the two assignments.
        model.setActiveSheet(ActiveSheet::enginePrompt(prompt));
        // The comma operator flushes before the dialog is read, in a single expression.
        QPointer<SheetDialog> first = (window.flushRefresh(), window.router()->currentDialog());
        prompt.id = QUuid::createUuid();
        model.setActiveSheet(ActiveSheet::enginePrompt(prompt));
        window.flushRefresh();
        // A new uuid alone is enough to build a new dialog, so a sheet's identity follows the
        // prompt id, not its contents.
        QVERIFY(window.router()->currentDialog() != first.data());

        // None closes it.
        model.setActiveSheet(std::nullopt);
        QCOMPARE(openID(window), QString());
        QVERIFY(!window.router()->currentDialog());
    }

    // The fault this guards against: a dialog closed by the router reports
    // "finished" like any other; writing none back then would close the
    // sheet that was just swapped in.
    void routerClosedDialogsNeverWriteNoneBack()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // The spy records every activeSheetChanged, so any write-back from the router would push
        // the final count above three.
        QSignalSpy assignments(&model, &ConverterViewModel::activeSheetChanged);

        model.setActiveSheet(ActiveSheet::coverage());
        window.flushRefresh();
        QPointer<SheetDialog> swappedOut = window.router()->currentDialog();
        model.setActiveSheet(ActiveSheet::engineSetup());
        window.flushRefresh();
        QPointer<SheetDialog> swappedIn = window.router()->currentDialog();

        // Even if the old dialog still finishes after the swap...
        if (swappedOut)
            swappedOut->reject();
        // Delivers whatever the late finished signal queued, before the model is checked.
        QCoreApplication::processEvents();
        window.flushRefresh();
        // ...the model keeps the new sheet and the new dialog stays open.
        QVERIFY(model.activeSheet().has_value());
        QCOMPARE(model.activeSheet()->id(), QStringLiteral("engineSetup"));
        QCOMPARE(window.router()->currentDialog(), swappedIn.data());
        QVERIFY(swappedIn->isVisible());

        // Following none: the closed dialog writes nothing either.
        model.setActiveSheet(std::nullopt);
        // The router closes swappedIn on the model's behalf here; the reject that follows
        // simulates a late finish. The count stays at three: coverage, engineSetup, none.
        window.flushRefresh();
        if (swappedIn)
            swappedIn->reject();
        QCoreApplication::processEvents();
        QCOMPARE(assignments.count(), 3);  // our three assignments, nothing from the router
    }

    void dismissingWritesNone_data()
    {
        // There are four ways to dismiss a sheet, and each of them must write none to the model.
        QTest::addColumn<QString>("how");
        QTest::newRow("Done") << QStringLiteral("done");
        QTest::newRow("Return") << QStringLiteral("return");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }

    void dismissingWritesNone()
    {
        QFETCH(QString, how);
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        model.setActiveSheet(ActiveSheet::legal());
        window.flushRefresh();
        // This is a raw pointer, and it is not touched after the dismissal, since the dialog may
        // be gone by then.
        SheetDialog *dialog = window.router()->currentDialog();
        QVERIFY(dialog);
        if (how == QStringLiteral("done"))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
        else if (how == QStringLiteral("return"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // The model is already cleared before any flush. The write-back happens as the dialog
        // finishes, not when the router next refreshes.
        QVERIFY(!model.activeSheet().has_value());
        window.flushRefresh();
        QVERIFY(!window.router()->currentDialog());
    }

    // Return goes to the default button even while another button has focus.
    void returnPressesTheDefaultButtonOnly()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        int otherClicks = 0;
        int defaultClicks = 0;
        // Replaces the coverage builder with a dialog of two buttons. The counters are captured by
        // reference and live as long as this test function.
        window.router()->factory().setBuilder(ActiveSheet::Kind::coverage,
                                              [&](ConverterViewModel *, const ActiveSheet &, QWidget *parent) {
            auto *dialog = new SheetDialog(400, 200, parent);
            auto *other = new QPushButton(QStringLiteral("Other"), dialog);
            other->setObjectName(QStringLiteral("other"));
            auto *done = new QPushButton(QStringLiteral("Done"), dialog);
            auto *layout = new QVBoxLayout(dialog);
            layout->addWidget(other);
            layout->addWidget(done);
            QObject::connect(other, &QPushButton::clicked, dialog, [&] { ++otherClicks; });
            QObject::connect(done, &QPushButton::clicked, dialog, [&] { ++defaultClicks; });
            // Done becomes the dialog's default button; Other is left as a plain button.
            dialog->setDefaultButton(done);
            return dialog;
        });
        model.setActiveSheet(ActiveSheet::coverage());
        window.flushRefresh();
        SheetDialog *dialog = window.router()->currentDialog();
        auto *other = dialog->findChild<QPushButton *>(QStringLiteral("other"));
        other->setFocus();
        // In a QDialog, a focused autoDefault button would take Return for itself. Ruling that out
        // shows that the default button is what receives the key.
        QVERIFY(!other->autoDefault());
        QTest::keyClick(other, Qt::Key_Return);
        QCOMPARE(defaultClicks, 1);
        // The default button is clicked exactly once, and the focused button is not clicked at
        // all.
        QCOMPARE(otherClicks, 0);
    }

    void sheetsCarryTheSharedActions()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        model.setActiveSheet(ActiveSheet::preferences());
        window.flushRefresh();
        SheetDialog *dialog = window.router()->currentDialog();
        // contains compares pointers, so the dialog holds the window's own QAction objects for
        // every id, not copies of them.
        for (AppActionID id : allAppActionIDs())
            QVERIFY2(dialog->actions().contains(window.actions()->action(id)), qPrintable(rawValue(id)));
        // Triggered from the sheet, a sheet command swaps the sheet.
        window.actions()->action(AppActionID::engineSetup)->trigger();
        // The action is triggered while the preferences sheet is open, and the engine setup sheet
        // replaces it.
        QCOMPARE(openID(window), QStringLiteral("engineSetup"));
    }

    void sheetSizes_data()
    {
        QTest::addColumn<ActiveSheet>("sheet");
        QTest::addColumn<int>("width");
        // With a height of 0, only the width is pinned: minimum equals maximum.
        QTest::addColumn<int>("height");  // 0: decided by the content
        QTest::newRow("welcome") << ActiveSheet::welcome() << 640 << 0;
        QTest::newRow("engineSetup") << ActiveSheet::engineSetup() << 760 << 680;
        QTest::newRow("coverage") << ActiveSheet::coverage() << 720 << 600;
        QTest::newRow("preferences") << ActiveSheet::preferences() << 800 << 640;
        QTest::newRow("legal") << ActiveSheet::legal() << 720 << 560;
        QTest::newRow("installing") << ActiveSheet::installing() << 600 << 0;
    }

    void sheetSizes()
    {
        QFETCH(ActiveSheet, sheet);
        QFETCH(int, width);
        QFETCH(int, height);
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        model.setActiveSheet(sheet);
        window.flushRefresh();
        SheetDialog *dialog = window.router()->currentDialog();
        // Equal minimum and maximum widths fix the sheet's width, so it cannot be resized
        // sideways. Where a height is given, the height is fixed the same way.
        QCOMPARE(dialog->minimumWidth(), width);
        QCOMPARE(dialog->maximumWidth(), width);
        if (height > 0) {
            QCOMPARE(dialog->minimumHeight(), height);
            QCOMPARE(dialog->maximumHeight(), height);
        }
    }
};


QTEST_MAIN(SheetRouterTest)
#include "tst_sheetrouter.moc"
