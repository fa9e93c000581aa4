// The conversion browser over the real model: the search, category and kind
// filters change the list, the caption and the tiles; Reset Filters brings
// everything back; no result shows the placeholder; the list and the model's
// selection follow each other; the list model resets only when the listed
// ids change.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/browser/BrowserMetric.h"
#include "views/browser/ConversionBrowser.h"
#include "views/browser/ConversionListModel.h"
#include "views/kit/Formatting.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/Theme.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace ViewTest;

namespace {

// Reads IdRole from column 0 of every row, in list order. The tests compare whole sequences, so
// both order and membership matter.
QStringList listedIDs(QListView *list)
{
    QStringList ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.append(list->model()->index(row, 0).data(ConversionListModel::IdRole).toString());
    return ids;
}

// Looks a metric tile up by object name and returns its displayed value text.
QString tile(MainWindow &window, const QString &name)
{
    return window.findChild<BrowserMetric *>(name)->value();
}

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests: test-mode paths and the light theme, so every window is built
    // under the same look.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Theme::apply(*qApp, Theme::Appearance::light);
    }

    // One row per filter combination over the harness's default catalog of 11 conversions. The
    // caption's second number is always the full catalog size, never the filtered count.
    void filtersChangeListCaptionAndTiles_data()
    {
        QTest::addColumn<ConversionCategory>("category");
        QTest::addColumn<ConversionKindFilter>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");

        const auto all = ConversionCategory::all;
        const auto any = ConversionKindFilter::all;
        // The expected ids give the list's unfiltered order, which other tests rely on for row
        // positions.
        QTest::newRow("no filter") << all << any << QString()
                                   << QStringList{"mp4-to-gif", "heic-to-png", "heic-to-jpg", "md-to-docx", "mov-to-gif-via",
                                                  "png-to-xyz", "wav-to-mp3", "m4a-to-wav", "eml-to-pdf", "cbz-to-pdf",
                                                  "png-to-png"}
                                   << "All Conversions" << "11 shown of 11";
        QTest::newRow("video") << ConversionCategory::video << any << QString()
                               << QStringList{"mp4-to-gif", "mov-to-gif-via"} << "Video" << "2 shown of 11";
        QTest::newRow("multi-stage") << all << ConversionKindFilter::multiStage << QString()
                                     << QStringList{"mov-to-gif-via"} << "All Conversions" << "1 shown of 11";
        QTest::newRow("same format") << all << ConversionKindFilter::same << QString() << QStringList{"png-to-png"}
                                     << "All Conversions" << "1 shown of 11";
        // An upper-case "HEIC" still matches the lower-case ids, so the search ignores case.
        QTest::newRow("search heic") << all << any << "HEIC" << QStringList{"heic-to-png", "heic-to-jpg"}
                                     << "All Conversions" << "2 shown of 11";
        // The arrow form "png -> xyz" matches only png-to-xyz, not every png conversion.
        QTest::newRow("search with an arrow") << all << any << "png -> xyz" << QStringList{"png-to-xyz"}
                                              << "All Conversions" << "1 shown of 11";
        QTest::newRow("audio and search") << ConversionCategory::audio << any << "mp3" << QStringList{"wav-to-mp3"}
                                          << "Audio" << "1 shown of 11";
        // No match: an empty list, with the placeholder expected to be visible.
        QTest::newRow("nothing found") << all << any << "zzz" << QStringList{} << "All Conversions" << "0 shown of 11";
    }

    void filtersChangeListCaptionAndTiles()
    {
        QFETCH(ConversionCategory, category);
        QFETCH(ConversionKindFilter, kind);
        QFETCH(QString, search);
        QFETCH(QStringList, ids);
        QFETCH(QString, title);
        QFETCH(QString, caption);

        // Only ffmpeg is reported by the scan, which shapes the Ready and Need Engine tile values.
        Harness harness;
        *harness.scanResult = statuses({QStringLiteral("ffmpeg")});
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *list = window.findChild<QListView *>(QStringLiteral("conversionList"));
        // The tester checks the list model's invariants for the whole test and reports breaches
        // through QtTest.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Through the controls, as a user sets them.
        if (category != ConversionCategory::all) {
            auto *categories = window.findChild<QListView *>(QStringLiteral("categoryList"));
            // The category row is found at the category's position in allConversionCategories.
            // This assumes the category list shows rows in that order.
            const QModelIndex row = categories->model()->index(int(allConversionCategories().indexOf(category)), 0);
            QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, categories->visualRect(row).center());
        }
        if (kind != ConversionKindFilter::all) {
            auto *picker = window.findChild<SegmentedControl *>(QStringLiteral("kindPicker"));
            QTest::mouseClick(picker, Qt::LeftButton, {},
                              picker->segmentRect(int(allConversionKindFilters().indexOf(kind))).center());
        }
        if (!search.isEmpty())
            QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("searchField")), search);
        window.flushRefresh();

        QCOMPARE(model.selectedCategory(), category);
        QCOMPARE(model.kindFilter(), kind);
        QCOMPARE(model.searchText(), search);
        QCOMPARE(listedIDs(list), ids);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("browserTitle"))->text(), title);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("browserCaption"))->text(), caption);
        // The readiness tiles are checked against the model's own visible summary rather than
        // fixed numbers. Shown must equal the expected id count.
        const CatalogReadinessSummary summary = model.visibleReadinessSummary();
        QCOMPARE(tile(window, QStringLiteral("metricShown")), Formatting::count(ids.size()));
        QCOMPARE(tile(window, QStringLiteral("metricReady")), Formatting::count(summary.ready));
        QCOMPARE(tile(window, QStringLiteral("metricBuiltIn")), Formatting::count(summary.builtIn));
        QCOMPARE(tile(window, QStringLiteral("metricNeedEngine")), Formatting::count(summary.missingEngine));
        // Reset Filters shows when any of the three filters is set. The clear button shows only
        // for a non-empty search.
        const bool filtered = category != ConversionCategory::all || kind != ConversionKindFilter::all || !search.isEmpty();
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("resetFiltersButton"))->isVisible(), filtered);
        QCOMPARE(window.findChild<QWidget *>(QStringLiteral("noConversionsPlaceholder"))->isVisible(), ids.isEmpty());
        QCOMPARE(window.findChild<QToolButton *>(QStringLiteral("clearSearchButton"))->isVisible(), !search.isEmpty());

        // Reset Filters restores the whole list.
        if (filtered) {
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("resetFiltersButton")), Qt::LeftButton);
            window.flushRefresh();
            // After Reset Filters all 11 rows return, the search field is empty and the kind
            // picker is back on its first segment.
            QCOMPARE(list->model()->rowCount(), 11);
            QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("searchField"))->text(), QString());
            QCOMPARE(window.findChild<SegmentedControl *>(QStringLiteral("kindPicker"))->currentIndex(), 0);
            QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("resetFiltersButton"))->isVisible());
            QVERIFY(!window.findChild<QWidget *>(QStringLiteral("noConversionsPlaceholder"))->isVisible());
        }
    }

    void clearButtonEmptiesTheSearch()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // A single space counts as a search: both the clear button and Reset Filters appear, and
        // clicking clear leaves an exactly empty string.
        model.setSearchText(QStringLiteral(" "));
        window.flushRefresh();
        auto *clear = window.findChild<QToolButton *>(QStringLiteral("clearSearchButton"));
        QVERIFY(clear->isVisible());
        QVERIFY(window.findChild<QPushButton *>(QStringLiteral("resetFiltersButton"))->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(model.searchText(), QString());
    }

    // The list resets only when the sequence of ids changes; a rescan
    // repaints the rows in place.
    void listResetsOnlyForNewIDs()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *list = window.findChild<QListView *>(QStringLiteral("conversionList"));
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(list->model(), &QAbstractItemModel::dataChanged);

        // The first real filter replaces the rows, causing exactly one reset. "heic " adds only a
        // trailing space, so the rows and the reset count stay the same.
        model.setSearchText(QStringLiteral("heic"));
        window.flushRefresh();
        QCOMPARE(resets.count(), 1);
        model.setSearchText(QStringLiteral("heic "));  // the same tokens: the same rows
        window.flushRefresh();
        QCOMPARE(resets.count(), 1);

        // The rescan keeps the same ids, so the rows update through one dataChanged instead of a
        // reset. The first row's badge then reads "Needs 1 engine".
        harness.rescan(statuses({QStringLiteral("magick"), QStringLiteral("sips")}));
        window.flushRefresh();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(list->model()->index(0, 0).data(ConversionListModel::BadgeTextRole).toString(),
                 QStringLiteral("Needs 1 engine"));
    }

    // A list replaced by another starts at its top, or shows its selected
    // row; it never keeps the old list's scroll position.
    void replacedListStartsAtTopOrSelection()
    {
        // 300 conversions to gif ("a000"…"a299") and 60 to png ("b00"…"b59"). That gives 360 rows,
        // enough to scroll past row 0. Searching "png" leaves 60.
        ConversionCatalog catalog;
        for (int i = 0; i < 300; ++i)
            catalog.conversions.append(conversion({QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')),
                                                   QStringLiteral("gif")}, QStringLiteral("image")));
        for (int i = 0; i < 60; ++i)
            catalog.conversions.append(conversion({QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')),
                                                   QStringLiteral("png")}, QStringLiteral("image")));
        Harness harness;
        ConverterViewModel &model = harness.start(catalog);
        MainWindow window(&model);
        showWindow(window);
        auto *list = window.findChild<QListView *>(QStringLiteral("conversionList"));
        const auto rowVisible = [list](int row) {
            return list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 0)));
        };

        // Nothing of the new list selected: its top shows.
        list->scrollToBottom();
        QVERIFY(!rowVisible(0));
        model.setSearchText(QStringLiteral("png"));
        window.flushRefresh();
        QCOMPARE(list->model()->rowCount(), 60);
        if (!list->currentIndex().isValid())
            QVERIFY(rowVisible(0));
        else
            QVERIFY(rowVisible(list->currentIndex().row()));

        // Its selected row shows.
        model.setSelectedConversionID(QStringLiteral("b30-to-png"));
        model.setSearchText(QString());
        window.flushRefresh();
        list->scrollToBottom();
        model.setSearchText(QStringLiteral("png"));
        window.flushRefresh();
        QCOMPARE(list->currentIndex().data(ConversionListModel::IdRole).toString(), QStringLiteral("b30-to-png"));
        QVERIFY(rowVisible(30));
    }

    // The list's selection and the model's selected conversion follow each
    // other: clicks and arrow keys write it, the model's choice is shown.
    void selectionFollowsTheModelBothWays()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *list = window.findChild<QListView *>(QStringLiteral("conversionList"));
        // With nothing chosen, the first row, mp4-to-gif, is current at start.
        QCOMPARE(list->currentIndex().data(ConversionListModel::IdRole).toString(), QStringLiteral("mp4-to-gif"));

        // Row 3 in the default order is md-to-docx. Down from it moves to row 4, mov-to-gif-via.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
        QCOMPARE(model.selectedConversionID(), std::optional<QString>(QStringLiteral("md-to-docx")));

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(model.selectedConversionID(), std::optional<QString>(QStringLiteral("mov-to-gif-via")));

        model.setSelectedConversionID(QStringLiteral("cbz-to-pdf"));
        window.flushRefresh();
        QCOMPARE(list->currentIndex().data(ConversionListModel::IdRole).toString(), QStringLiteral("cbz-to-pdf"));
        // A selection set by the model yields exactly one selected row, not one added to the old
        // selection.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);

        // Down or Return from the search field moves into the list, at the
        // picked row.
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("searchField"));
        // Both Down and Return move focus from the search field into the list, and the model's
        // pick stays current.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
            field->setFocus();
            QTest::keyClick(field, key);
            QVERIFY(list->hasFocus());
            QCOMPARE(list->currentIndex().data(ConversionListModel::IdRole).toString(), QStringLiteral("cbz-to-pdf"));
        }
    }

    void headerTitle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ConversionCategory>("category");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing queued") << QString() << ConversionCategory::all << "All Conversions";
        QTest::newRow("a category") << QString() << ConversionCategory::document << "Document";
        // The extension is lower-cased: "clip.MOV" gives ".mov". A category is appended after a
        // colon, and a file without an extension gives just "Convert .".
        QTest::newRow("a queued file") << "/tmp/clip.MOV" << ConversionCategory::all << "Convert .mov";
        QTest::newRow("file and category") << "/tmp/clip.MOV" << ConversionCategory::image << "Convert .mov: Image";
        QTest::newRow("no extension") << "/tmp/README" << ConversionCategory::all << "Convert .";
    }

    void headerTitle()
    {
        QFETCH(QString, file);
        QFETCH(ConversionCategory, category);
        QFETCH(QString, title);
        // An empty file cell stands for nothing queued and becomes nullopt.
        const std::optional<QUrl> url = file.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(file));
        QCOMPARE(ConversionBrowser::headerTitle(url, category), title);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // The title joins the first and last route formats in upper case with an arrow. The detail
        // is the category name for one step or the whole route for several. An unrecognised
        // category such as "Misc" shows as "All".
        QTest::newRow("one step") << QStringList{"mp4", "gif"} << "video" << "MP4 → GIF" << "Video";
        QTest::newRow("two steps") << QStringList{"mov", "mp4", "gif"} << "video" << "MOV → GIF" << "MOV → MP4 → GIF";
        QTest::newRow("unknown category") << QStringList{"a", "b"} << "Misc" << "A → B" << "All";
    }

    void rowTexts()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, category);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        const Conversion c = conversion(route, category);
        QCOMPARE(ConversionListModel::title(c), title);
        QCOMPARE(ConversionListModel::detail(c), detail);
    }
};

// QTEST_MAIN builds the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(BrowserTest)
#include "tst_browser.moc"
