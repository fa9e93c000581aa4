// The main window on a screen smaller than its designed size (run on a
// 1280 by 720 screen, and on 1920 by 1200 at twice the scale): it opens
// within the screen's available geometry, cannot be held larger than it, and
// Convert and the file list are in sight; on a screen with room it keeps its
// designed size.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/window/WindowFit.h"

#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace ViewTest;

namespace {

// The part of `widget` in sight, in its own coordinates.
QRect inSight(const QWidget *widget) { return widget->visibleRegion().boundingRect(); }

} // namespace

class SmallScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void windowFitsTheScreen()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        model.addFiles({harness.file(QStringLiteral("a.mp4"))});
        MainWindow window(&model);
        window.menuBar()->addMenu(QStringLiteral("File"));
        showWindow(window);
        const QRect available = window.screen()->availableGeometry();
        qInfo() << "screen" << available << "window" << window.frameGeometry();

        QVERIFY(available.contains(window.frameGeometry()));
        QVERIFY(window.minimumSizeHint().width() <= available.width());
        QVERIFY(window.minimumSizeHint().height() <= available.height());
        for (const char *name : {"convertButton", "queueList", "addFilesButton", "conversionList", "searchField"}) {
            auto *widget = window.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget && widget->isVisible(), name);
            QVERIFY2(!inSight(widget).isEmpty(), name);
        }
        auto *convert = window.findChild<QPushButton *>(QStringLiteral("convertButton"));
        QCOMPARE(inSight(convert), convert->rect());
    }

    void designedSizesWhereThereIsRoom_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("opening");
        QTest::addColumn<int>("sidebar");
        QTest::newRow("a large screen") << QSize(1900, 1100) << QSize(1120, 720) << QSize(1240, 800) << 262;
        QTest::newRow("1280 by 720") << QSize(1276, 653) << QSize(1120, 653) << QSize(1240, 653) << 262;
        QTest::newRow("960 by 600") << QSize(956, 533) << QSize(956, 533) << QSize(956, 533) << 212;
    }

    void designedSizesWhereThereIsRoom()
    {
        QFETCH(QSize, room);
        QFETCH(QSize, minimum);
        QFETCH(QSize, opening);
        QFETCH(int, sidebar);
        const WindowFit::Sizes sizes = WindowFit::forRoom(room);
        QCOMPARE(sizes.minimumContent, minimum);
        QCOMPARE(sizes.content, opening);
        QCOMPARE(sizes.sidebarWidth, sidebar);
    }
};

QTEST_MAIN(SmallScreen)
#include "tst_smallscreen.moc"
