// The main window on a screen smaller than its designed size (run on a
// 1280 by 720 screen, and on 1920 by 1200 at twice the scale): it opens
// within the screen's available geometry, cannot be held larger than it, and
// Convert and the file list are in sight; on a screen with room it keeps its
// designed size. Nothing runs past the window's edge, a conversion row keeps
// its source and target whole, the counting tiles and the kind picker show
// their texts whole, the sidebar's notes show all their text, and every sheet
// fits the screen with its buttons in sight.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "core/catalog/CatalogStore.h"
#include "shell/SheetBuilders.h"
#include "views/browser/BrowserStatsStrip.h"
#include "views/browser/ConversionRowDelegate.h"
#include "views/inspector/QueueRowDelegate.h"
#include "views/kit/Theme.h"
#include "views/kit/SegmentedControl.h"
#include "views/shared/StatusBadge.h"
#include "views/kit/ShrinkingLabel.h"
#include "views/sheets/ModelSheet.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/SheetRouter.h"
#include "views/window/WindowFit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace ViewTest;

namespace {

// The part of `widget` in sight, in its own coordinates.
QRect inSight(const QWidget *widget) { return widget->visibleRegion().boundingRect(); }

// True when `widget` lies in a scrolling area of `top` (it may be scrolled
// out of sight).
bool scrolls(const QWidget *widget, const QWidget *top)
{
    for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    return false;
}

// The application's catalog, with conversions with long names and routes.
ConversionCatalog longNamesCatalog()
{
    ConversionCatalog catalog = CatalogStore::load();
    catalog.conversions += {
        conversion({"jpeg", "heic"}, "image"),
        conversion({"jpeg", "html"}, "document"),
        conversion({"docx", "asciidoc"}, "document"),
        conversion({"docx", "odt", "html", "asciidoc"}, "document"),
        conversion({"jpeg", "png", "pdf", "docx"}, "document"),
    };
    return catalog;
}

// A sheet of this kind; a prompt asks for four engines at once.
ActiveSheet sheetOf(ActiveSheet::Kind kind)
{
    switch (kind) {
    case ActiveSheet::Kind::welcome: return ActiveSheet::welcome();
    case ActiveSheet::Kind::engineSetup: return ActiveSheet::engineSetup();
    case ActiveSheet::Kind::coverage: return ActiveSheet::coverage();
    case ActiveSheet::Kind::preferences: return ActiveSheet::preferences();
    case ActiveSheet::Kind::legal: return ActiveSheet::legal();
    case ActiveSheet::Kind::installing: return ActiveSheet::installing();
    case ActiveSheet::Kind::enginePrompt: break;
    }
    EnginePrompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.toolIDs = {QStringLiteral("ffmpeg"), QStringLiteral("pandoc"), QStringLiteral("soffice"),
                      QStringLiteral("magick")};
    prompt.purpose = QStringLiteral("to convert these 3 files to GIF");
    prompt.readyCount = 1;
    prompt.totalCount = 3;
    return ActiveSheet::enginePrompt(prompt);
}

// The window on this screen with files queued and engines missing, so every
// pane has its fullest content.
struct FilledWindow {
    Harness harness;
    std::unique_ptr<MainWindow> window;

    FilledWindow()
    {
        *harness.scanResult = statuses({QStringLiteral("ffmpeg"), QStringLiteral("pandoc")});
        ConverterViewModel &model = harness.start(longNamesCatalog());
        model.setSelectedCategory(ConversionCategory::all);
        window = std::make_unique<MainWindow>(&model);
        SheetBuilders::install(window->router()->factory());
        showWindow(*window);
        // Files come after the window shows, as they do when dropped.
        model.addFiles({harness.file(QStringLiteral("holiday photo from the beach.jpeg")),
                        harness.file(QStringLiteral("holiday_photo_from_the_beach_at_sunset_2024_final.jpeg"))});
        window->flushRefresh();
        QApplication::processEvents();
    }
    ConverterViewModel &model() { return *harness.model; }
};

} // namespace

class SmallScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The look and the fonts the application starts with.
        Theme::apply(*qApp, Theme::Appearance::light);
    }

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

    // With eight files queued, and after their run, some failed with
    // reasons of several lines and one converted with warnings, Convert and
    // the run's result are wholly in sight with the right pane at its top:
    // the file list gives up height and scrolls. Each row is as high as the
    // lines it shows.
    void convertInSightWithEightFiles()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QList<QUrl> files;
        for (const char *name : {"a.mp4", "fail2 chunks.mp4", "b.mp4", "fail3 clip.mp4", "damaged pages.mp4",
                                 "c.mp4", "d.mp4", "holiday_clip_from_the_beach_at_sunset_2024_final.mp4"})
            files.append(harness.file(QString::fromLatin1(name)));
        model.addFiles(files);
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        QApplication::processEvents();
        auto *inspector = window.findChild<QScrollArea *>(QStringLiteral("inspector"));
        QVERIFY(inspector);
        const auto checkInSight = [&](const QList<const char *> &names) {
            // As the pane shows without scrolling.
            inspector->verticalScrollBar()->setValue(0);
            QApplication::processEvents();
            for (const char *name : names) {
                auto *widget = window.findChild<QWidget *>(QLatin1String(name));
                QVERIFY2(widget && widget->isVisible(), name);
                QVERIFY2(inSight(widget) == widget->rect(),
                         qPrintable(QStringLiteral("%1: %2 of %3 high in sight, at %4 of the window's %5")
                                        .arg(QLatin1String(name))
                                        .arg(inSight(widget).height())
                                        .arg(widget->height())
                                        .arg(widget->mapTo(&window, QPoint()).y())
                                        .arg(window.height())));
            }
        };
        checkInSight({"convertButton", "addFilesButton"});
        if (QTest::currentTestFailed())
            return;

        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        QApplication::processEvents();
        qInfo() << "screen" << window.screen()->availableGeometry() << "window" << window.frameGeometry();
        checkInSight({"convertButton", "resultMessage", "showOutputsButton"});
        if (QTest::currentTestFailed())
            return;

        auto *list = window.findChild<QListView *>(QStringLiteral("queueList"));
        QVERIFY(list);
        QVERIFY(!inSight(list).isEmpty());
        auto *delegate = list->itemDelegate();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect rect = list->visualRect(index);
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = rect;
            QCOMPARE(rect.height(), delegate->sizeHint(option, index).height());
            const QueueRowDelegate::Layout parts = QueueRowDelegate::layout(rect, index);
            QVERIFY(rect.contains(parts.name.rect));
            for (const QueueRowDelegate::TextLine &line : parts.subtitle)
                QVERIFY2(rect.contains(line.rect), qPrintable(line.text));
            const QString name = index.data(Qt::DisplayRole).toString();
            const int lines = int(parts.subtitle.size());
            // The result's name and a line a warning at least.
            if (name.startsWith(QStringLiteral("fail2")))
                QVERIFY2(lines >= 2, qPrintable(name));
            else if (name.startsWith(QStringLiteral("fail3")))
                QVERIFY2(lines == QueueRowDelegate::maxMessageLines, qPrintable(name));
            else if (name.startsWith(QStringLiteral("damaged")))
                QVERIFY2(lines >= 3 && parts.subtitle.last().text.startsWith(firstPageWarning().left(14)),
                         qPrintable(name));
            else
                QVERIFY2(lines == 1, qPrintable(name));
        }
    }

    // The Convert card's readiness badge shows its text whole, for every
    // conversion of the queued files: ready, built in, needing engines.
    void targetBadgeShowsWhole()
    {
        FilledWindow filled;
        MainWindow &window = *filled.window;
        QStringList ids;
        for (const Conversion &conversion : filled.model().visibleConversions())
            ids.append(conversion.id);
        QVERIFY(!ids.isEmpty());
        for (const QString &id : std::as_const(ids)) {
            filled.model().setSelectedConversionID(id);
            window.flushRefresh();
            QApplication::processEvents();
            auto *badge = window.findChild<StatusBadge *>(QStringLiteral("targetBadge"));
            QVERIFY(badge && badge->isVisible());
            QVERIFY2(badge->width() >= badge->sizeHint().width(),
                     qPrintable(id + QStringLiteral(": “%1” in %2 of %3")
                                         .arg(badge->text())
                                         .arg(badge->width())
                                         .arg(badge->sizeHint().width())));
        }
    }

    // After a run started from the Convert button, with files failed and
    // converted, the right pane shows its top: the "Files" heading, the
    // button and the whole summary are in sight, as the pane was left.
    void paneKeepsItsTopAfterARun()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QList<QUrl> files;
        for (const char *name : {"a.mp4", "fail2 chunks.mp4", "b.mp4", "fail3 clip.mp4", "damaged pages.mp4",
                                 "c.mp4", "d.mp4", "holiday_clip_from_the_beach_at_sunset_2024_final.mp4"})
            files.append(harness.file(QString::fromLatin1(name)));
        model.addFiles(files);
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        QApplication::processEvents();
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        QApplication::processEvents();
        for (const char *name : {"filesHeader", "convertButton", "resultMessage"}) {
            auto *widget = window.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget && widget->isVisible(), name);
            QVERIFY2(inSight(widget) == widget->rect(),
                     qPrintable(QStringLiteral("%1: %2 of %3 high in sight, at %4 of the window's %5")
                                    .arg(QLatin1String(name))
                                    .arg(inSight(widget).height())
                                    .arg(widget->height())
                                    .arg(widget->mapTo(&window, QPoint()).y())
                                    .arg(window.height())));
        }
    }

    // Every row's title shows its source and target whole, inside the list.
    void rowsKeepSourceAndTarget()
    {
        FilledWindow filled;
        auto *list = filled.window->findChild<QListView *>(QStringLiteral("conversionList"));
        QVERIFY(list);
        const auto checkRows = [&](const QString &expected) {
            filled.window->flushRefresh();
            QApplication::processEvents();
            QStringList titles;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const QRect rect = list->visualRect(index);
                const ConversionRowDelegate::Layout parts = ConversionRowDelegate::layout(rect, index);
                const QString title = index.data(Qt::DisplayRole).toString();
                titles.append(title);
                QCOMPARE(parts.title, title);
                QVERIFY2(parts.text.left() >= rect.left() && parts.badge.right() <= list->viewport()->width(),
                         qPrintable(title + QStringLiteral(": row %1 to %2, badge to %3, list %4")
                                                .arg(rect.left())
                                                .arg(rect.right())
                                                .arg(parts.badge.right())
                                                .arg(list->viewport()->width())));
            }
            QVERIFY2(titles.contains(expected), qPrintable(titles.join(u',')));
        };
        // JPEG files queued: the conversions from JPEG.
        checkRows(QStringLiteral("JPEG \u2192 HEIC"));
        // The whole catalog searched for DOCX.
        filled.model().clearQueue();
        filled.model().setSearchText(QStringLiteral("docx"));
        checkRows(QStringLiteral("DOCX \u2192 ASCIIDOC"));
    }

    // The columns end inside the window: no pane is wider than its place,
    // and no control inside the window reaches past its right edge.
    void nothingPastTheWindowEdge()
    {
        FilledWindow filled;
        MainWindow &window = *filled.window;
        auto *content = window.findChild<QWidget *>(QStringLiteral("windowContent"));
        auto *frame = window.findChild<QScrollArea *>(QStringLiteral("windowFrame"));
        QVERIFY(content && frame);
        QVERIFY2(content->width() <= frame->viewport()->width(),
                 qPrintable(QStringLiteral("content %1, room %2").arg(content->width()).arg(frame->viewport()->width())));
        auto *inspector = window.findChild<QScrollArea *>(QStringLiteral("inspector"));
        QVERIFY(inspector);
        QVERIFY(inspector->mapTo(&window, QPoint(inspector->width(), 0)).x() <= window.width());
        // Every conversion from the queued files: built in, needing engines,
        // multi-stage, each with its own target and route notes.
        QStringList ids;
        for (const Conversion &conversion : filled.model().visibleConversions())
            ids.append(conversion.id);
        QVERIFY(ids.size() >= 3);
        for (const QString &id : std::as_const(ids)) {
            filled.model().setSelectedConversionID(id);
            window.flushRefresh();
            QApplication::processEvents();
            QVERIFY2(inspector->widget()->width() <= inspector->viewport()->width(),
                     qPrintable(id + QStringLiteral(": inspector content %1, room %2")
                                         .arg(inspector->widget()->width())
                                         .arg(inspector->viewport()->width())));
            const int edge = inspector->viewport()->mapTo(&window, QPoint(inspector->viewport()->width(), 0)).x();
            for (const QWidget *widget : inspector->widget()->findChildren<QWidget *>()) {
                if (!widget->isVisible())
                    continue;
                const int right = widget->mapTo(&window, QPoint(widget->width(), 0)).x();
                QVERIFY2(right <= edge, qPrintable(id + QStringLiteral(": ") + widget->metaObject()->className() +
                                                   QStringLiteral(" ") + widget->objectName() +
                                                   QStringLiteral(" ends at %1 of %2").arg(right).arg(edge)));
            }
        }
    }

    // The counting tiles' numbers and captions and the kind picker's titles
    // show whole: the tiles leave their symbols out, the picker narrows, when
    // the middle pane is short of room.
    void browserCaptionsShowWhole()
    {
        FilledWindow filled;
        // Counts as wide as the catalog gives, with engines missing.
        filled.model().clearQueue();
        filled.window->flushRefresh();
        QApplication::processEvents();
        auto *strip = filled.window->findChild<BrowserStatsStrip *>();
        QVERIFY(strip);
        const QList<ShrinkingLabel *> labels = strip->findChildren<ShrinkingLabel *>();
        QCOMPARE(labels.size(), 8);
        for (const ShrinkingLabel *label : labels)
            QVERIFY2(label->fitsWhole(label->contentsRect().width()),
                     qPrintable(label->text() + QStringLiteral(" in %1").arg(label->contentsRect().width())));
        auto *picker = filled.window->findChild<SegmentedControl *>(QStringLiteral("kindPicker"));
        QVERIFY(picker);
        QVERIFY2(picker->width() >= picker->fittingWidth(),
                 qPrintable(QStringLiteral("%1 of %2").arg(picker->width()).arg(picker->fittingWidth())));
        // The search field keeps room for what its placeholder asks for.
        auto *field = filled.window->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QVERIFY(field);
        const int needed = field->fontMetrics().horizontalAdvance(QStringLiteral("Search formats"));
        QVERIFY2(field->width() >= needed, qPrintable(QStringLiteral("%1 of %2").arg(field->width()).arg(needed)));
        // The whole placeholder, not elided: the line edit draws it inside
        // its text margins and two pixels on either side.
        const QMargins margins = field->textMargins();
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
        QCOMPARE(field->fontMetrics().elidedText(field->placeholderText(), Qt::ElideRight, room),
                 field->placeholderText());
        QVERIFY(inSight(field) == field->rect());
    }

    // The sidebar's buttons at its foot are in sight as the window opens,
    // without scrolling anything.
    void sidebarFootInSight_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"engineSetupButton", "rescanEnginesButton", "coverageButton", "settingsButton",
                                 "legalButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void sidebarFootInSight()
    {
        QFETCH(QString, name);
        FilledWindow filled;
        auto *sidebar = filled.window->findChild<QWidget *>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        auto *button = sidebar->findChild<QAbstractButton *>(name);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QVERIFY2(inSight(button) == button->rect(),
                 qPrintable(QStringLiteral("%1 in sight of %2 at %3")
                                .arg(inSight(button).height())
                                .arg(button->height())
                                .arg(button->mapTo(filled.window.get(), QPoint()).y())));
    }

    // The sidebar's word-wrapped notes have the height their text needs and
    // lie wholly inside the panes (they may scroll with them), as the window
    // opens and at the smallest size it allows.
    void sidebarNotesShowAllTheirText()
    {
        FilledWindow filled;
        auto *sidebar = filled.window->findChild<QWidget *>(QStringLiteral("sidebar"));
        auto *content = filled.window->findChild<QWidget *>(QStringLiteral("windowContent"));
        QVERIFY(sidebar && content);
        const auto check = [&] {
            int checked = 0;
            for (const QLabel *label : sidebar->findChildren<QLabel *>()) {
                if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
                    continue;
                ++checked;
                const int needed = label->heightForWidth(label->contentsRect().width());
                QVERIFY2(label->contentsRect().height() >= needed,
                         qPrintable(label->text() +
                                    QStringLiteral(": %1 of %2").arg(label->contentsRect().height()).arg(needed)));
                for (const QWidget *widget = label; widget != content; widget = widget->parentWidget())
                    QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                             qPrintable(label->text() + QStringLiteral(" clipped by ") +
                                        widget->parentWidget()->metaObject()->className()));
            }
            QVERIFY(checked >= 1);
        };
        check();
        if (QTest::currentTestFailed())
            return;
        const QSize smallest = filled.window->minimumSizeHint();
        filled.window->resize(smallest);
        QTRY_COMPARE(filled.window->size(), smallest);
        filled.window->flushRefresh();
        QApplication::processEvents();
        check();
    }

    // Each sheet opens inside the screen's available geometry, its buttons
    // (those outside its scrolling middle) wholly in sight.
    void sheetsFitTheScreen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("welcome") << int(ActiveSheet::Kind::welcome)
                                 << QStringList{QStringLiteral("notNowButton"), QStringLiteral("installSelectedButton")};
        QTest::newRow("engine setup") << int(ActiveSheet::Kind::engineSetup)
                                      << QStringList{QStringLiteral("rescanButton"), QStringLiteral("doneButton")};
        QTest::newRow("settings") << int(ActiveSheet::Kind::preferences)
                                  << QStringList{QStringLiteral("doneButton"), QStringLiteral("rescanButton"),
                                                 QStringLiteral("resetButton")};
        QTest::newRow("coverage") << int(ActiveSheet::Kind::coverage)
                                  << QStringList{QStringLiteral("doneButton"), QStringLiteral("openEngineSetupButton")};
        QTest::newRow("legal") << int(ActiveSheet::Kind::legal) << QStringList{QStringLiteral("doneButton")};
        QTest::newRow("engine prompt") << int(ActiveSheet::Kind::enginePrompt)
                                       << QStringList{QStringLiteral("cancelButton"), QStringLiteral("installButton")};
        QTest::newRow("installing") << int(ActiveSheet::Kind::installing) << QStringList{QStringLiteral("closeButton")};
    }

    void sheetsFitTheScreen()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        FilledWindow filled;
        filled.model().setActiveSheet(sheetOf(ActiveSheet::Kind(kind)));
        filled.window->flushRefresh();
        SheetDialog *dialog = filled.window->router()->currentDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (auto *modelSheet = qobject_cast<ModelSheet *>(dialog))
            modelSheet->refreshNow();
        QApplication::processEvents();

        const QRect available = dialog->screen()->availableGeometry();
        qInfo() << "screen" << available << "sheet" << dialog->frameGeometry();
        QVERIFY(available.contains(dialog->frameGeometry()));
        for (const QString &name : buttons) {
            auto *button = dialog->findChild<QAbstractButton *>(name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            QCOMPARE(inSight(button), button->rect());
        }
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && !scrolls(button, dialog))
                QVERIFY2(inSight(button) == button->rect(), qPrintable(button->objectName() + button->text()));
        }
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
