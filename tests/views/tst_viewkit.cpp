// The small pieces the panes are built from: the theme's two palettes, tinted
// icons, text that shrinks before it is cut, middle elision, the segmented
// control's signal, the primary button's disabled look, the category table,
// the sidebar's readiness and engine lines, the file manager's fallback, and
// the window pieces that must load no image plugin.
#include "ViewTestModel.h"

#include "views/kit/ElidedLabel.h"
#include "views/kit/IconCache.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/ShrinkingLabel.h"
#include "views/kit/ThinProgressBar.h"
#include "views/kit/Theme.h"
#include "views/services/DesktopInteraction.h"
#include "views/services/FileManagerReveal.h"
#include "views/services/OpenPanelDialog.h"
#include "views/shared/CategoryPresentation.h"
#include "views/shared/PrimaryButton.h"
#include "views/shared/StatusBadge.h"
#include "views/sidebar/ReadinessMiniCard.h"
#include "views/sidebar/SidebarEnginePanel.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QListView>
#include <QSignalSpy>
#include <QtTest>

// A Qt Test fixture: each private slot runs as one test, in the order declared. initTestCase runs
// once before all of them. A slot with a _data twin runs once per row that the twin adds.
class ViewKitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode sends QStandardPaths to test-only locations, so nothing here reads or writes
        // the user's real settings or caches.
        QStandardPaths::setTestModeEnabled(true);
        // The theme is set once for the whole run, so widgets built by later tests, such as
        // PrimaryButton, take the light palette.
        Theme::apply(*qApp, Theme::Appearance::light);
    }

    // What a window needs before its first picture (its icon, a menu bar with
    // its overflow chevron) loads no image plugin: each would bring its own
    // libraries into the start. First among the tests, before any other
    // reads a picture.
    void windowPiecesLoadNoImagePlugin()
    {
        // Compares an ordered list, so the icon must offer exactly these six square sizes, in this
        // order.
        const QIcon icon = IconCache::applicationIcon();
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        QMainWindow window;
        // A menu gives the bar real content, so the window is built the way an application window
        // would be.
        window.menuBar()->addMenu(QStringLiteral("File"));
        // Both chevron directions are turned into 12-pixel pixmaps, because only drawing a pixmap
        // makes the style produce the image.
        for (const QStyle::StandardPixmap chevron :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton})
            QVERIFY(!window.style()->standardIcon(chevron, nullptr, &window).pixmap(12).isNull());
        // /proc/self/maps lists every file mapped into this process. An image-format plugin that
        // had been loaded would appear there under an /imageformats/ path.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // On failure the message shows 160 bytes of the map, starting 80 bytes before the first
        // match, so the offending library's path can be read.
        QVERIFY2(!mapped.contains("/imageformats/"), mapped.mid(mapped.indexOf("/imageformats/") - 80, 160).constData());
    }

    void palettesCanBeToldApart()
    {
        const QPalette light = Theme::palette(Theme::Appearance::light);
        const QPalette dark = Theme::palette(Theme::Appearance::dark);
        // appearanceOf must recover the appearance from the palette alone, for both palettes.
        QCOMPARE(Theme::appearanceOf(light), Theme::Appearance::light);
        QCOMPARE(Theme::appearanceOf(dark), Theme::Appearance::dark);
        // Text stands out from its background in both.
        for (const QPalette &p : {light, dark}) {
            const int text = p.color(QPalette::Text).lightness();
            const int base = p.color(QPalette::Base).lightness();
            // QColor lightness runs from 0 to 255. Black text on a white base differs by 255,
            // which clears 150. Secondary text only needs a gap of more than 80, so it may sit
            // closer to the base.
            QVERIFY(qAbs(text - base) > 150);
            QVERIFY(qAbs(Theme::color(Theme::Role::secondaryText, p).lightness() - base) > 80);
        }
    }

    void iconsAreTintedInTheirColour()
    {
        const QColor orange = Theme::color(Theme::Role::orange, Theme::Appearance::light);
        // The fourth argument is the device pixel ratio. At 1.0 the 32-pixel request gives a 32×32
        // image.
        const QImage image = IconCache::pixmap(QStringLiteral("checkmark.circle.fill"), orange, 32, 1.0).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        const QColor centre = image.pixelColor(16, 4);  // the ring's top
        // Masking with 0xffffff drops the alpha byte, so a partly transparent, antialiased ring
        // pixel still matches on colour alone.
        QCOMPARE(centre.rgb() & 0xffffff, orange.rgb() & 0xffffff);
        // An unknown name yields a null pixmap, not a placeholder drawing.
        QVERIFY(IconCache::pixmap(QStringLiteral("no.such.symbol"), orange, 32).isNull());
        // Every symbol the views name has a drawing.
        for (const QString &symbol : {QStringLiteral("apple.logo"), QStringLiteral("tray.and.arrow.down.fill"),
                                      QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("shippingbox.fill"),
                                      QStringLiteral("hand.raised"), QStringLiteral("safari")})
            QVERIFY2(!IconCache::pixmap(symbol, orange, 16).isNull(), qPrintable(symbol));
    }

    void shrinkingBeforeEliding_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shrunk");
        QTest::addColumn<bool>("elided");
        // Every row's width comes from the string's full advance in the real font. If that advance
        // were 100 pixels, the rows would get 102, 90 and 50.
        const int full = QFontMetrics(Theme::font(Theme::TextStyle::caption2, QFont::DemiBold))
                             .horizontalAdvance(QStringLiteral("Needs 2 engines"));
        // Two spare pixels: the text fits as it is, so it is neither shrunk nor cut.
        QTest::newRow("fits") << full + 2 << false << false;
        // 90% of the width is within the 0.78 shrink limit, so shrinking alone suffices and the
        // text stays whole.
        QTest::newRow("a little short") << int(full * 0.9) << true << false;
        // At half the width even the smallest allowed size is too wide, so the text is both shrunk
        // and elided.
        QTest::newRow("far too short") << full / 2 << true << true;
    }

    void shrinkingBeforeEliding()
    {
        QFETCH(int, width);
        QFETCH(bool, shrunk);
        QFETCH(bool, elided);
        const QFont font = Theme::font(Theme::TextStyle::caption2, QFont::DemiBold);
        // 0.78 is the smallest scale the font may shrink to before the text is cut instead.
        const ShrinkingLabel::Fit fit = ShrinkingLabel::fit(font, QStringLiteral("Needs 2 engines"), width, 0.78);
        // The comparison uses pixel sizes, so these rows depend on Theme::font giving a pixel
        // size.
        QCOMPARE(fit.font.pixelSize() < font.pixelSize(), shrunk);
        // The floor is truncated: a 13-pixel font may not go below int(10.14), which is 10.
        QVERIFY(fit.font.pixelSize() >= int(font.pixelSize() * 0.78));
        QCOMPARE(fit.text != QStringLiteral("Needs 2 engines"), elided);
        // Whatever combination of font and text comes back must fit the given width.
        QVERIFY(QFontMetrics(fit.font).horizontalAdvance(fit.text) <= width);
    }

    void middleElisionKeepsBothEnds_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("two lines") << 2;
    }

    void middleElisionKeepsBothEnds()
    {
        QFETCH(int, lines);
        const QString path = QStringLiteral("/home/someone/Documents/Projects/2024/Conference/Recordings/converted");
        const QFont font = Theme::font(Theme::TextStyle::callout);
        // At 160 pixels the long path cannot fit. The same cut must hold whether one line or two
        // are allowed.
        const QString shown = ElidedLabel::elided(path, font, 160, lines);
        QVERIFY(shown.contains(QStringLiteral("…")));
        QVERIFY(shown.startsWith(QStringLiteral("/home")));
        QVERIFY(shown.endsWith(QStringLiteral("converted")));
        // Text that already fits comes back unchanged, with no ellipsis added.
        QCOMPARE(ElidedLabel::elided(QStringLiteral("short"), font, 160, lines), QStringLiteral("short"));
    }

    // The views set the segment without a signal; only the user's pick emits.
    void segmentedControlSignalsUserPicksOnly()
    {
        SegmentedControl control({QStringLiteral("All"), QStringLiteral("Direct"), QStringLiteral("Multi-stage")});
        // Gives the three segments room, so segmentRect has real geometry to click into.
        control.resize(300, 28);
        QSignalSpy activated(&control, &SegmentedControl::activated);
        // Setting the index from code changes the selection but must not emit activated.
        control.setCurrentIndex(2);
        QCOMPARE(activated.count(), 0);
        // A click at the middle of segment 1 must emit activated once, with index 1 as its
        // argument.
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toInt(), 1);
        control.setFocus();
        // The keyboard counts as a user pick. Right moves from the clicked segment 1 to segment 2,
        // and it emits.
        QTest::keyClick(&control, Qt::Key_Right);
        QCOMPARE(control.currentIndex(), 2);
        QCOMPARE(activated.count(), 2);
        // The long title gets the room it needs.
        QVERIFY(control.segmentRect(2).width() > control.segmentRect(0).width());
    }

    void primaryButtonLooks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void primaryButtonLooks()
    {
        QFETCH(bool, enabled);
        // The constructor argument is kept as the views pass it.
        PrimaryButton button(true);
        button.setText(QStringLiteral("Convert"));
        button.setEnabled(enabled);
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        // The sample point is 4 pixels in from the left edge at mid-height, inside the fill and
        // clear of the text.
        const QColor fill = image.pixelColor(4, image.height() / 2);
        const QColor accent = Theme::color(Theme::Role::accent, button.palette());
        // Only red and blue are compared, each within 8. A disabled button must miss the accent on
        // at least one of them.
        const bool isAccent = qAbs(fill.red() - accent.red()) < 8 && qAbs(fill.blue() - accent.blue()) < 8;
        QCOMPARE(isAccent, enabled);
        // autoDefault off keeps the button from becoming a dialog's default when it takes focus.
        QVERIFY(!button.autoDefault());
    }

    void categoryPresentation_data()
    {
        QTest::addColumn<QString>("catalogValue");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        // The rows cover a lowercase value, a capitalised value that still maps to its category,
        // and an unknown value that falls back to the "All" presentation.
        QTest::newRow("audio") << "audio" << "waveform" << "Audio";
        QTest::newRow("capitalised") << "Comic" << "book.closed" << "Comic";
        QTest::newRow("unknown") << "spreadsheet" << "square.grid.2x2" << "All";
    }

    void categoryPresentation()
    {
        QFETCH(QString, catalogValue);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        const ConversionCategory category = conversionCategoryFromCatalogValue(catalogValue);
        QCOMPARE(CategoryPresentation::symbolName(category), symbol);
        QCOMPARE(CategoryPresentation::title(category), title);
        // Each symbol a category names must have a drawing in IconCache.
        QVERIFY(IconCache::hasSymbol(symbol));
    }

    void readinessBar_data()
    {
        QTest::addColumn<qint64>("ready");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QString>("figure");  // empty: the spinner shows
        QTest::addColumn<bool>("green");
        // An empty catalog shows "0%" even while a scan runs. The spinner only replaces the figure
        // when there is a catalog to scan.
        QTest::newRow("empty catalog") << qint64(0) << qint64(0) << true << "0%" << false;
        // These two rows set the green threshold: 75 of 100 stays untinted, and 76 turns green, so
        // green needs strictly more than 75%.
        QTest::newRow("exactly three quarters") << qint64(75) << qint64(100) << false << "75%" << false;
        QTest::newRow("above three quarters") << qint64(76) << qint64(100) << false << "76%" << true;
        QTest::newRow("first scan running") << qint64(0) << qint64(100) << true << QString() << false;
    }

    void readinessBar()
    {
        QFETCH(qint64, ready);
        QFETCH(qint64, total);
        QFETCH(bool, scanning);
        QFETCH(QString, figure);
        QFETCH(bool, green);
        ReadinessMiniCard card;
        // The summary is built with the not-ready count as total minus ready and its last two
        // counts as zero.
        card.display(CatalogReadinessSummary{total, ready, total - ready, 0, 0}, scanning);
        // isVisible is only true once the widget and its ancestors are shown, so the card must be
        // shown before its children are checked.
        card.show();
        // The card's children are found by object name, so these names must stay as they are.
        auto *label = card.findChild<QLabel *>(QStringLiteral("readinessFigure"));
        QCOMPARE(label->isVisible(), !figure.isEmpty());
        QCOMPARE(card.findChild<QWidget *>(QStringLiteral("readinessSpinner"))->isVisible(), figure.isEmpty());
        if (!figure.isEmpty())
            QCOMPARE(label->text(), figure);
        auto *bar = card.findChild<ThinProgressBar *>(QStringLiteral("readinessBar"));
        QCOMPARE(bar->tint() == Theme::Role::green, green);
    }

    void engineStatusLine_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QString>("text");
        // The role is stored as an int so the data column needs no registered metatype for
        // Theme::Role.
        QTest::addColumn<int>("role");
        QTest::newRow("all working") << QStringList{} << QStringList{} << "All installed" << int(Theme::Role::green);
        // With two missing the line reads "4 of 6 installed", so the fixture's scan reports six
        // engines.
        QTest::newRow("two missing") << QStringList{"pandoc", "unar"} << QStringList{} << "4 of 6 installed"
                                     << int(Theme::Role::secondaryText);
        // A broken engine outranks a missing one: one missing and one broken shows only the repair
        // line, in orange.
        QTest::newRow("one broken") << QStringList{"pandoc"} << QStringList{"ffmpeg"} << "1 needs repair"
                                    << int(Theme::Role::orange);
        // A broken system tool still counts, and two broken take the plural "need".
        QTest::newRow("two broken, one a system tool") << QStringList{} << QStringList{"ffmpeg", "sips"}
                                                       << "2 need repair" << int(Theme::Role::orange);
    }

    void engineStatusLine()
    {
        QFETCH(QStringList, missing);
        QFETCH(QStringList, broken);
        QFETCH(QString, text);
        QFETCH(int, role);
        ViewTest::Harness harness;
        *harness.scanResult = ViewTest::statuses(QSet<QString>(missing.begin(), missing.end()),
                                                 QSet<QString>(broken.begin(), broken.end()));
        ConverterViewModel &model = harness.start();
        // statusText reads only the model and may return nothing. Every row here expects a line.
        const std::optional<SidebarEnginePanel::Status> status = SidebarEnginePanel::statusText(model);
        QVERIFY(status.has_value());
        QCOMPARE(status->text, text);
        QCOMPARE(int(status->color), role);
    }

    // The engines' panel shows when engines would run without their sandbox,
    // and why; it says nothing once a scan finds them confined.
    void enginePanelShowsUnconfinedEngines()
    {
        ViewTest::Harness harness;
        *harness.sandboxProblem = QStringLiteral("bubblewrap (bwrap) is not installed");
        ConverterViewModel &model = harness.start();
        SidebarEnginePanel panel(&model);
        panel.resize(260, 200);
        panel.refresh();
        auto *notice = panel.findChild<QLabel *>(QStringLiteral("confinementNotice"));
        // The panel is never shown, so isHidden, which checks only the widget's own hide flag, is
        // the test that applies.
        QVERIFY(notice && !notice->isHidden());
        QCOMPARE(notice->text(), QStringLiteral("Conversions run without confinement: bubblewrap (bwrap) is not installed"));

        harness.sandboxProblem->reset();
        // Rescanning with the same tool statuses changes only the sandbox answer.
        const QList<ToolStatus> same = *harness.scanResult;
        harness.rescan(same);
        // The panel is refreshed by hand after each change, and the same notice label must now be
        // hidden.
        panel.refresh();
        QVERIFY(notice->isHidden());
    }

    // With files and folders allowed, Add takes the selected folder as it is
    // (the model expands it), together with the selected file.
    void openPanelTakesFilesAndFolders()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("a.txt")), "a");
        writeFile(folder.filePath(QStringLiteral("album/b.png")), "b");
        OpenPanelRequest request;
        request.allowsMultipleSelection = true;
        request.canChooseFiles = true;
        request.canChooseDirectories = true;
        request.prompt = QStringLiteral("Add");
        request.message = QStringLiteral("Choose files or folders to convert.");
        OpenPanelDialog dialog(request);
        // The file system model fills its rows asynchronously. QTRY_VERIFY polls until the folder
        // shows its file and its subfolder.
        auto *files = dialog.findChild<QFileSystemModel *>();
        QVERIFY(files);
        dialog.setDirectory(folder.path());
        dialog.show();
        QTRY_VERIFY(files->rowCount(files->index(folder.path())) == 2);
        auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("album")})
            view->selectionModel()->select(files->index(folder.filePath(name)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Accepting with a folder selected must return that folder itself and not open it.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QList<QUrl> chosen = dialog.chosenUrls();
        // Selection order is not fixed, so the URLs are sorted before comparing.
        std::sort(chosen.begin(), chosen.end());
        QCOMPARE(chosen, (QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt"))),
                                     QUrl::fromLocalFile(folder.filePath(QStringLiteral("album")))}));
        // The request's message becomes the window title.
        QCOMPARE(dialog.windowTitle(), request.message);
    }

    void alertAnswers_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("press");  // the button to press; -1: Escape
        QTest::addColumn<int>("answer");
        QTest::newRow("the default button") << QStringList{"Open Terminal", "Cancel"} << 0 << 0;
        QTest::newRow("the second button") << QStringList{"Open Terminal", "Cancel"} << 1 << 1;
        QTest::newRow("Escape takes the cancel button") << QStringList{"Open Terminal", "Cancel"} << -1 << 1;
        // With no buttons given, the alert offers a single OK button whose answer is 0.
        QTest::newRow("one OK button by default") << QStringList{} << 0 << 0;
    }

    // Alerts are message boxes whose answer is the index of the button pressed.
    void alertAnswers()
    {
        QFETCH(QStringList, buttons);
        QFETCH(int, press);
        QFETCH(int, answer);
        AlertRequest request;
        request.style = AlertRequest::Style::warning;
        request.message = QStringLiteral("Install <b>engines</b>?");
        request.informativeText = QStringLiteral("Terminal opens.");
        request.buttons = buttons;
        // An empty title means Escape. With no buttons the one to press is titled "OK".
        const QString title = press < 0 ? QString() : buttons.isEmpty() ? QStringLiteral("OK") : buttons.at(press);
        // runAlert blocks in the message box's modal loop. The zero-delay timer runs this lambda
        // inside that loop, once the box is the active modal widget.
        QTimer::singleShot(0, this, [title] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The message carries <b> markup. Plain text means it is shown literally, not
            // rendered.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            if (title.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons())
                if (button->text() == title)
                    button->click();
        });
        QCOMPARE(DesktopInteraction::runAlert(request, nullptr), answer);
    }

    void revealFallsBackToFolders_data()
    {
        QTest::addColumn<bool>("fileManagerAnswers");
        QTest::addColumn<QStringList>("openedFolders");
        QTest::newRow("file manager shows them") << true << QStringList{};
        QTest::newRow("no file manager") << false << QStringList{"/data/a", "/data/b"};
    }

    void revealFallsBackToFolders()
    {
        QFETCH(bool, fileManagerAnswers);
        QFETCH(QStringList, openedFolders);
        QStringList shown;
        QStringList opened;
        const FileManagerReveal reveal(
            [&](const QStringList &uris) {
                shown = uris;
                return fileManagerAnswers;
            },
            [&](const QUrl &url) {
                opened.append(url.toLocalFile());
                return true;
            });
        // reveal returns true in both rows. When the file manager does not answer, each distinct
        // parent folder is opened once, in the files' order: /data/a for the two files in it, then
        // /data/b.
        QVERIFY(reveal.reveal({QUrl::fromLocalFile(QStringLiteral("/data/a/one.gif")),
                               QUrl::fromLocalFile(QStringLiteral("/data/a/two.gif")),
                               QUrl::fromLocalFile(QStringLiteral("/data/b/three.gif"))}));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.first(), QStringLiteral("file:///data/a/one.gif"));
        QCOMPARE(opened, openedFolders);
    }
};

QTEST_MAIN(ViewKitTest)
#include "tst_viewkit.moc"
