// The inspector over the real model: the queue's rows through a run (progress,
// done, failed with its message, Stop), the queue list's changes, the route
// requirements of ready, missing, broken, system-tool-missing and
// unsupported routes, and the texts of Convert and its progress.
#include "PaintedText.h"
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/inspector/ConvertControls.h"
#include "views/inspector/QueueListModel.h"
#include "views/inspector/QueueRowDelegate.h"
#include "views/inspector/TargetSection.h"
#include "views/kit/DisclosureHeader.h"
#include "views/kit/Theme.h"
#include "views/shared/MessageBox.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

using namespace ViewTest;

namespace {

// The model behind the queue list view. The helpers below read a single row's value through one of
// its roles.
QAbstractItemModel *queueRows(MainWindow &window)
{
    return window.findChild<QListView *>(QStringLiteral("queueList"))->model();
}

QString subtitle(MainWindow &window, int row)
{
    return queueRows(window)->index(row, 0).data(QueueListModel::SubtitleRole).toString();
}

QueueItemState::Kind stateOf(MainWindow &window, int row)
{
    // The state role holds the enum as an int, which is cast back here.
    return QueueItemState::Kind(queueRows(window)->index(row, 0).data(QueueListModel::StateRole).toInt());
}

QueueListModel::TrailingButton buttonOf(MainWindow &window, int row)
{
    return QueueListModel::TrailingButton(
        queueRows(window)->index(row, 0).data(QueueListModel::TrailingButtonRole).toInt());
}

QString labelText(MainWindow &window, const QString &name)
{
    auto *label = window.findChild<QLabel *>(name);
    // A missing label yields "(no name)" instead of a null dereference, so the comparison fails
    // with a readable message.
    return label ? label->text() : QStringLiteral("(no %1)").arg(name);
}

} // namespace

class InspectorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Light appearance, so colours can be compared against the light theme's roles.
        Theme::apply(*qApp, Theme::Appearance::light);
    }

    // A failed or skipped file's message takes up to three lines; what does
    // not fit ends the third with an ellipsis, and the row grows with it.
    void messageLines_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("lines");
        // With six words to a line: 3 words fill one line, 9 fill two, and 80 would need 14 lines,
        // so they stop at three.
        QTest::newRow("short") << 3 << 1;
        QTest::newRow("two lines") << 9 << 2;
        QTest::newRow("cut after three") << 80 << 3;
    }

    void messageLines()
    {
        QFETCH(int, words);
        QFETCH(int, lines);
        const QFont font = Theme::font(Theme::TextStyle::caption);
        // Each word carries its trailing space, so six repeats measure a full line including the
        // gaps.
        const QString word = QStringLiteral("failure ");
        // Six words to a line.
        const int width = QFontMetrics(font).horizontalAdvance(word.repeated(6)) + 2;
        // The final space is dropped, since the wrapped lines do not end in one.
        const QString message = word.repeated(words).trimmed();
        const QStringList wrapped = QueueRowDelegate::wrappedLines(message, font, width, QueueRowDelegate::maxMessageLines);
        QCOMPARE(wrapped.size(), lines);
        // The ellipsis appears exactly when the words exceed the three lines of six, that is, more
        // than 18.
        QCOMPARE(wrapped.last().endsWith(QStringLiteral("…")), words > 18);
        for (const QString &line : wrapped)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
        // When nothing is cut, rejoining the lines with spaces gives the message back: wrapping
        // breaks only at spaces and loses no words.
        if (words <= 18)
            QCOMPARE(wrapped.join(u' '), message);
    }

    // Each line a row shows has a place of its own, inside the row, which
    // grows to hold them: a failed file's reason (a line feed in it always
    // starts a new line, three lines at most, then an ellipsis), and a done
    // file's result name with its warnings below it in orange.
    void rowLinesHaveTheirOwnPlaces_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");  // as painted; "…" at the end: elided there; " ": the start
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("width");
        // States are stored as ints because that is how the state role carries them.
        const auto failed = int(QueueItemState::Kind::failed);
        const auto done = int(QueueItemState::Kind::done);
        const QString crc = QStringLiteral("ImageMagick failed: IDAT: CRC error `chunks.png'");
        const QString images = QStringLiteral("no images defined `chunks-converted.webp'");
        // The reason's parts at its line feeds, indexed 0 to 2 below, one part to a painted line.
        const QStringList decoder = threeLineReason().split(QLatin1Char('\n'));
        const QString damaged =
            QStringLiteral("The source looks damaged: the result may be incomplete (IDAT: CRC error).");
        // Every case runs at device pixel ratio 1 and 2, so placement and colour hold on
        // high-density screens too.
        for (const qreal ratio : {1.0, 2.0}) {
            const QByteArray at = ratio == 1.0 ? " at 1x" : " at 2x";
            // A failed row's subtitle and message both carry the reason. The line feed puts the
            // text after it on a second line.
            QTest::newRow("two-line reason" + at)
                << failed << crc + u'\n' + images << crc + u'\n' + images << QStringList{crc, images} << ratio << 600;
            const QString three = QStringLiteral("FFmpeg failed: ") + threeLineReason();
            // The "FFmpeg failed: " lead shares the first line with the reason's first part.
            QTest::newRow("three-line reason" + at)
                << failed << three << three
                << QStringList{QStringLiteral("FFmpeg failed: ") + decoder[0], decoder[1], decoder[2]} << ratio << 600;
            const QString four = three + QStringLiteral("\nExiting normally, received signal 2, after ") +
                                 QStringLiteral("a long and winding account of what went before.");
            // A fourth line does not get a place of its own. Its text follows the third line after
            // a space, and the cut ends it with an ellipsis, so the start of "Exiting" still
            // shows.
            QTest::newRow("four lines, cut after three" + at)
                << failed << four << four
                << QStringList{QStringLiteral("FFmpeg failed: ") + decoder[0], decoder[1],
                               decoder[2] + QStringLiteral(" Exiting…")}
                << ratio << 600;
            // A done row's subtitle is the result's name, and its message is a warning on its own
            // line below it.
            QTest::newRow("result with a warning" + at)
                << done << QStringLiteral("chunks-converted.webp") << damaged
                << QStringList{QStringLiteral("chunks-converted.webp"), damaged} << ratio << 600;
            QTest::newRow("result with two warnings" + at)
                << done << QStringLiteral("chunks-converted.webp") << damaged + u'\n' + firstPageWarning()
                << QStringList{QStringLiteral("chunks-converted.webp"), damaged, firstPageWarning()} << ratio << 600;
            // Narrow: the first warning gives up its third line to the second.
            const QString longer = damaged.chopped(2) + QStringLiteral(": Premature end of JPEG file, ") +
                                   QStringLiteral("after 3 of 12 scans, with 9 of the remaining scans unread).");
            // At 360 pixels the first warning wraps: its second line ends in an ellipsis, so the
            // second warning still gets its own full line.
            QTest::newRow("two warnings, narrow" + at)
                << done << QStringLiteral("chunks-converted.webp") << longer + u'\n' + firstPageWarning()
                << QStringList{QStringLiteral("chunks-converted.webp"), QStringLiteral("The source looks "),
                               QStringLiteral("…"), firstPageWarning()}
                << ratio << 360;
        }
    }

    void rowLinesHaveTheirOwnPlaces()
    {
        QFETCH(int, state);
        QFETCH(QString, subtitle);
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        QFETCH(qreal, ratio);
        QFETCH(int, width);
        const bool done = QueueItemState::Kind(state) == QueueItemState::Kind::done;
        // A one-row QStandardItemModel holding the roles the delegate reads, so the delegate is
        // tested without a running queue.
        QStandardItemModel rows;
        auto *item = new QStandardItem(QStringLiteral("chunks.png"));
        item->setData(state, QueueListModel::StateRole);
        item->setData(subtitle, QueueListModel::SubtitleRole);
        item->setData(int(Theme::Role::secondaryText), QueueListModel::SubtitleColorRole);
        item->setData(message, QueueListModel::MessageRole);
        // Done rows carry the reveal button and failed rows the remove button, as the queue list
        // gives them.
        item->setData(int(done ? QueueListModel::TrailingButton::reveal : QueueListModel::TrailingButton::remove),
                      QueueListModel::TrailingButtonRole);
        rows.appendRow(item);
        const QModelIndex index = rows.index(0, 0);

        QueueRowDelegate delegate;
        QStyleOptionViewItem option;
        // The option starts at the base row height, and sizeHint must grow it.
        option.rect = QRect(0, 0, width, QueueRowDelegate::rowHeight);
        option.palette = Theme::palette(Theme::Appearance::light);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        const QSize hint = delegate.sizeHint(option, index);
        const int lineSpacing = QFontMetrics(Theme::font(Theme::TextStyle::caption)).lineSpacing();
        // Each line beyond the first adds one caption line spacing. For the two-line reason that
        // is rowHeight plus one spacing.
        QCOMPARE(hint.height(), QueueRowDelegate::rowHeight + int(lines.size() - 1) * lineSpacing);

        // Below another row, as in a list.
        option.rect = QRect(QPoint(0, 50), hint);
        // Collects each piece of painted text with its box and colour. The device is 400 high,
        // enough for the tallest row.
        PaintedText device(QSize(width, 400), ratio);
        QPainter painter(&device);
        delegate.paint(&painter, option, index);
        painter.end();
        const QList<PaintedText::Line> painted = device.lines();
        QStringList texts;
        for (const PaintedText::Line &line : painted)
            texts.append(line.text);
        // The painted lines are the file name followed by the expected lines, with nothing extra.
        QCOMPARE(texts.size(), lines.size() + 1);
        QCOMPARE(texts.first(), QStringLiteral("chunks.png"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &wanted = lines[i];
            const QString &shown = texts[i + 1];
            // An expected line ending in an ellipsis only has to start with the text before it and
            // end in one. A lone "…" therefore accepts any elided line.
            if (wanted.endsWith(QStringLiteral("…")))
                QVERIFY2(shown.startsWith(wanted.chopped(1)) && shown.endsWith(QStringLiteral("…")),
                         qPrintable(shown));
            else if (wanted.endsWith(u' '))
                QVERIFY2(shown.startsWith(wanted), qPrintable(shown));
            else
                QCOMPARE(shown, wanted);
            // A done row's warnings are orange, its result name is not.
            const bool warning = done && i > 0;
            QCOMPARE(painted[i + 1].color == Theme::color(Theme::Role::orange, Theme::Appearance::light), warning);
        }
        // Every line lies inside the row, and none starts above the bottom of the one before. The
        // 0.01 tolerance absorbs fractional boxes at 2x.
        for (qsizetype i = 0; i < painted.size(); ++i) {
            QVERIFY2(QRectF(option.rect).contains(painted[i].box),
                     qPrintable(texts[i] + QStringLiteral(" outside the row")));
            if (i > 0)
                QVERIFY2(painted[i].box.top() >= painted[i - 1].box.bottom() - 0.01,
                         qPrintable(texts[i] + QStringLiteral(" over ") + texts[i - 1]));
        }
    }

    void queueRowsThroughARun()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // The tester checks the list model's consistency through every change of the run.
        QAbstractItemModelTester tester(queueRows(window), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The harness's converter acts on file names: "fail" fails with a message, "hold" stops
        // half way, and the others convert.
        model.addFiles({harness.file(QStringLiteral("a.mp4")), harness.file(QStringLiteral("fail.mp4")),
                        harness.file(QStringLiteral("hold.mp4")), harness.file(QStringLiteral("d.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        // Before a run, a waiting row's subtitle names the route.
        QCOMPARE(subtitle(window, 3), QStringLiteral("MP4 → GIF"));
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("convertButton"))->text(),
                 QStringLiteral("Convert 4 Files to GIF"));

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        // The third file waits in the converter, half way.
        QTRY_COMPARE((window.flushRefresh(), labelText(window, QStringLiteral("progressText"))),
                     QStringLiteral("3 of 4, 63%"));
        QCOMPARE(stateOf(window, 0), QueueItemState::Kind::done);
        QCOMPARE(subtitle(window, 0), QStringLiteral("a-converted.gif"));
        QCOMPARE(stateOf(window, 1), QueueItemState::Kind::failed);
        QCOMPARE(subtitle(window, 1), QStringLiteral("ffmpeg failed: Invalid data found"));
        QCOMPARE(stateOf(window, 2), QueueItemState::Kind::converting);
        QCOMPARE(subtitle(window, 2), QStringLiteral("Converting…"));
        QCOMPARE(stateOf(window, 3), QueueItemState::Kind::waiting);
        // During a run: reveal stays on done rows, removing is gone, Add Files and Convert are off.
        QCOMPARE(buttonOf(window, 0), QueueListModel::TrailingButton::reveal);
        // During a run, failed and waiting rows have no trailing button; only done rows keep
        // reveal.
        QCOMPARE(buttonOf(window, 1), QueueListModel::TrailingButton::none);
        QCOMPARE(buttonOf(window, 3), QueueListModel::TrailingButton::none);
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("addFilesButton"))->isEnabled());
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("convertButton"))->isVisible());
        QVERIFY(window.findChild<QPushButton *>(QStringLiteral("stopButton"))->isVisible());

        // Attached before the click, so the run's end is not missed.
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        QCOMPARE(stateOf(window, 2), QueueItemState::Kind::cancelled);
        QCOMPARE(subtitle(window, 2), QStringLiteral("Stopped"));
        // Stop cancels only the file being converted. The fourth was never started and stays
        // waiting.
        QCOMPARE(stateOf(window, 3), QueueItemState::Kind::waiting);
        // Once the run is over, the failed row can be removed again.
        QCOMPARE(buttonOf(window, 1), QueueListModel::TrailingButton::remove);
        QCOMPARE(labelText(window, QStringLiteral("resultMessage")), QStringLiteral("1 converted, 1 failed, stopped"));
        auto *reveal = window.findChild<QPushButton *>(QStringLiteral("showOutputsButton"));
        QVERIFY(reveal->isVisible());
        QTest::mouseClick(reveal, Qt::LeftButton);
        // The harness records each reveal request as a list of URLs. One request came, and its
        // first URL is the one converted file.
        QCOMPARE(harness.revealed->size(), 1);
        QCOMPARE(harness.revealed->first().first().fileName(), QStringLiteral("a-converted.gif"));
    }

    // A file converted from a source that looks damaged is done, and its
    // row says which file was written and, below it in orange, that the
    // result may be incomplete; the activity log says so too. Every warning
    // of a result shows, each on its own line.
    void damagedSourceRow()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // The names drive the harness: "damaged" gives a result with one warning, "damaged pages"
        // one with two warnings, and "a" a clean result.
        model.addFiles({harness.file(QStringLiteral("damaged.mp4")), harness.file(QStringLiteral("a.mp4")),
                        harness.file(QStringLiteral("damaged pages.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        window.flushRefresh();
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("convertButton")), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        window.flushRefresh();
        const QString warning =
            QStringLiteral("The source looks damaged: the result may be incomplete (Premature end of JPEG file).");
        QCOMPARE(stateOf(window, 0), QueueItemState::Kind::done);
        QCOMPARE(subtitle(window, 0), QStringLiteral("damaged-converted.gif"));
        // The subtitle keeps the secondary colour. The warning travels in the message role, not in
        // the subtitle.
        QCOMPARE(Theme::Role(queueRows(window)->index(0, 0).data(QueueListModel::SubtitleColorRole).toInt()),
                 Theme::Role::secondaryText);
        QCOMPARE(queueRows(window)->index(0, 0).data(QueueListModel::MessageRole).toString(), warning);
        QCOMPARE(buttonOf(window, 0), QueueListModel::TrailingButton::reveal);
        QCOMPARE(subtitle(window, 1), QStringLiteral("a-converted.gif"));
        QCOMPARE(queueRows(window)->index(1, 0).data(QueueListModel::MessageRole).toString(), QString());
        QCOMPARE(subtitle(window, 2), QStringLiteral("damaged pages-converted.gif"));
        QCOMPARE(queueRows(window)->index(2, 0).data(QueueListModel::MessageRole).toString(),
                 warning + u'\n' + firstPageWarning());
        // The log carries the warning with a "Warning: " lead.
        QVERIFY(model.logLines().contains(QStringLiteral("Warning: ") + warning));
        QCOMPARE(labelText(window, QStringLiteral("resultMessage")), QStringLiteral("3 converted"));

        // As laid out in the list: the result's name, then the warnings.
        auto *list = window.findChild<QListView *>(QStringLiteral("queueList"));
        for (int row : {0, 2}) {
            const QModelIndex index = queueRows(window)->index(row, 0);
            // The layout is computed for the row's rectangle as the list actually places it.
            const QueueRowDelegate::Layout parts = QueueRowDelegate::layout(list->visualRect(index), index);
            QVERIFY(parts.subtitle.size() >= 2);
            QCOMPARE(parts.subtitle.first().text, subtitle(window, row));
            QCOMPARE(parts.subtitle.first().color, Theme::Role::secondaryText);
            QStringList warnings;
            for (qsizetype i = 1; i < parts.subtitle.size(); ++i) {
                QCOMPARE(parts.subtitle[i].color, Theme::Role::orange);
                QVERIFY(list->visualRect(index).contains(parts.subtitle[i].rect));
                warnings.append(parts.subtitle[i].text);
            }
            // A warning may wrap over several lines, so after joining only its first 40 characters
            // are compared.
            QVERIFY2(warnings.join(u' ').startsWith(warning.left(40)), qPrintable(warnings.join(u'|')));
            if (row == 2)
                QCOMPARE(warnings.last(), firstPageWarning());
        }
    }

    void escapeStopsARun()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        model.addFiles({harness.file(QStringLiteral("hold.mp4"))});
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        // Starts the run directly rather than through the Convert button.
        model.convert(true);
        // Waits until the file is in the converter; an Escape sent before that would have no run
        // to stop.
        QTRY_COMPARE((window.flushRefresh(), stateOf(window, 0)), QueueItemState::Kind::converting);
        QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(finished.wait(10000));
        // Stopping a run of one file leaves "Stopped" as the result message.
        QCOMPARE(model.resultMessage(), std::optional<QString>(QStringLiteral("Stopped")));
    }

    // Rows are inserted, removed and changed in place, never reset, for the
    // changes a user makes one at a time; the row's buttons act on their file.
    void queueListChanges()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        QAbstractItemModel *rows = queueRows(window);
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);

        model.addFiles({harness.file(QStringLiteral("one.png")), harness.file(QStringLiteral("two.png"))});
        window.flushRefresh();
        model.addFiles({harness.file(QStringLiteral("three.png"))});
        window.flushRefresh();
        // Two insertions for two calls: adding two files at once is one insertion, not two.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(rows->rowCount(), 3);
        // The files header's trailing label counts the queue.
        QCOMPARE(window.findChild<QWidget *>(QStringLiteral("filesHeader"))
                     ->findChild<QLabel *>(QStringLiteral("trailing"))->text(),
                 QStringLiteral("3 files"));

        // The remove button of the middle row.
        auto *list = window.findChild<QListView *>(QStringLiteral("queueList"));
        const QRect middle = list->visualRect(rows->index(1, 0));
        // Clicks the centre of the trailing button's rectangle on the middle row, which removes
        // that row's file.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QueueRowDelegate::buttonRect(middle).center());
        window.flushRefresh();
        QCOMPARE(removed.count(), 1);
        // three.png moved up into the removed row's place.
        QCOMPARE(rows->index(1, 0).data().toString(), QStringLiteral("three.png"));

        // Delete removes the current row from the keyboard.
        list->setFocus();
        list->setCurrentIndex(rows->index(0, 0));
        QTest::keyClick(list, Qt::Key_Delete);
        window.flushRefresh();
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.queue().size(), 1);
        // None of these changes reset the model.
        QCOMPARE(resets.count(), 0);

        // A list of one file is 54 high; the cap is 230.
        QCOMPARE(list->height(), 54);
        // Clear empties the queue. The drop zone then shows again, and Clear itself hides.
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("clearButton")), Qt::LeftButton);
        window.flushRefresh();
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("emptyDropZone"))->isVisible());
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("clearButton"))->isVisible());
    }

    void routeRequirements_data()
    {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("broken");
        // Tool ids in the order their rows appear.
        QTest::addColumn<QStringList>("rows");        // requirement rows shown, by tool id
        QTest::addColumn<QString>("label");           // the label shown instead of rows, if any
        QTest::addColumn<QString>("installTitle");    // empty: no install row
        QTest::addColumn<QString>("badge");

        QTest::newRow("ready") << "mp4-to-gif" << QStringList{} << QStringList{} << QStringList{"ffmpeg"} << QString()
                               << QString() << "Ready";
        QTest::newRow("engine missing") << "mp4-to-gif" << QStringList{"ffmpeg"} << QStringList{}
                                        << QStringList{"ffmpeg"} << QString() << "Install FFmpeg" << "Needs 1 engine";
        QTest::newRow("engine broken") << "mp4-to-gif" << QStringList{} << QStringList{"ffmpeg"}
                                       << QStringList{"ffmpeg"} << QString() << "Repair Engine" << "Needs 1 engine";
        // Only a label about the system tool is shown, with no requirement rows and no install
        // row, and the badge reads Built-in. The missing magick changes none of this.
        QTest::newRow("system tool alone") << "heic-to-png" << QStringList{"magick"} << QStringList{} << QStringList{}
                                           << "systemAloneLabel" << QString() << "Built-in";
        // The route needs only a system tool, and it is missing: the row says
        // so instead of "nothing to install"; nothing can install it.
        QTest::newRow("system tool missing") << "heic-to-png" << QStringList{"magick", "sips"} << QStringList{}
                                             << QStringList{"sips"} << QString() << QString() << "Needs 1 engine";
        // The system tool's row comes before the engine's. Only the engine gives the install row a
        // title.
        QTest::newRow("system tool and engine") << "mov-to-gif-via" << QStringList{"ffmpeg"} << QStringList{}
                                                << QStringList{"avconvert", "ffmpeg"} << QString() << "Install FFmpeg"
                                                << "Needs 1 engine";
        // With no converter for a hop, there are no rows and no install offer, even though ffmpeg
        // is missing.
        QTest::newRow("unsupported hop") << "png-to-xyz" << QStringList{"ffmpeg"} << QStringList{} << QStringList{}
                                         << "cannotRunLabel" << QString() << "Unsupported";
    }

    void routeRequirements()
    {
        QFETCH(QString, conversion);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, broken);
        QFETCH(QStringList, rows);
        QFETCH(QString, label);
        QFETCH(QString, installTitle);
        QFETCH(QString, badge);

        Harness harness;
        *harness.scanResult = statuses(QSet<QString>(missing.begin(), missing.end()),
                                       QSet<QString>(broken.begin(), broken.end()));
        ConverterViewModel &model = harness.start();
        model.setSelectedConversionID(conversion);
        MainWindow window(&model);
        showWindow(window);

        QWidget *requirements = window.findChild<QWidget *>(QStringLiteral("routeRequirements"));
        QStringList shown;
        for (QWidget *row : requirements->findChildren<QWidget *>())
            if (row->objectName().startsWith(QStringLiteral("requirement-")) && row->isVisible())
                shown.append(row->objectName().mid(12));
        QCOMPARE(shown, rows);
        // Each label must show only when the row names it, and a label that does not exist counts
        // as not shown.
        for (const QString &name : {QStringLiteral("systemAloneLabel"), QStringLiteral("cannotRunLabel")}) {
            QWidget *widget = requirements->findChild<QWidget *>(name);
            QCOMPARE(widget != nullptr && widget->isVisible(), name == label);
        }
        auto *install = window.findChild<QPushButton *>(QStringLiteral("installMissingButton"));
        QCOMPARE(install->isVisible(), !installTitle.isEmpty());
        if (!installTitle.isEmpty())
            QCOMPARE(install->accessibleName(), installTitle);
        QCOMPARE(window.findChild<QWidget *>(QStringLiteral("targetBadge"))->accessibleName(), badge);
        if (label == QStringLiteral("cannotRunLabel")) {
            auto *step = requirements->findChild<QLabel *>(QStringLiteral("unsupportedStep"));
            // The unsupported step names the hop with upper-case formats.
            QCOMPARE(step->text(), QStringLiteral("No converter for PNG -> XYZ"));
        }
        // Only rows for missing tools are checked here: their detail starts with "Not installed.
        // ".
        for (const QString &id : rows) {
            if (!missing.contains(id))
                continue;
            auto *detail = requirements->findChild<QWidget *>(QStringLiteral("requirement-") + id)
                               ->findChild<QLabel *>(QStringLiteral("requirementDetail"));
            QVERIFY(detail->text().startsWith(QStringLiteral("Not installed. ")));
        }
    }

    void targetTexts()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        // A route of two hops shows its route line.
        model.setSelectedConversionID(QStringLiteral("mov-to-gif-via"));
        window.flushRefresh();
        QCOMPARE(labelText(window, QStringLiteral("targetFormat")), QStringLiteral("GIF"));
        QCOMPARE(labelText(window, QStringLiteral("targetSource")), QStringLiteral("from MOV"));
        QCOMPARE(labelText(window, QStringLiteral("targetRoute")), QStringLiteral("Route: MOV → MP4 → GIF"));
        // Queued files of other formats with a route to the target are named
        // in the note; an alias of the source is not another format, and
        // formats without a conversion (nor files without an extension) are
        // left out: they are skipped.
        model.addFiles({harness.file(QStringLiteral("a.heic")), harness.file(QStringLiteral("b.HEIC")),
                        harness.file(QStringLiteral("c.md")), harness.file(QStringLiteral("d.jpeg")),
                        harness.file(QStringLiteral("e.png")), harness.file(QStringLiteral("README"))});
        model.setSelectedConversionID(QStringLiteral("heic-to-png"));
        window.flushRefresh();
        // A one-hop route hides the route line.
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("targetRoute"))->isVisible());
        QCOMPARE(labelText(window, QStringLiteral("otherFormatsNote")),
                 QStringLiteral("Other files in the list go to .png on their own route: .png."));
        // A waiting file without a conversion to the target says so.
        QCOMPARE(subtitle(window, 2), QStringLiteral("No conversion from .md to .png"));
        // A file with no conversion to the target is marked in orange.
        QCOMPARE(Theme::Role(queueRows(window)->index(2, 0).data(QueueListModel::SubtitleColorRole).toInt()),
                 Theme::Role::orange);
        QCOMPARE(subtitle(window, 5), QStringLiteral("No conversion to .png for files without an extension"));
        // Convert counts every queued file, including the ones that will be skipped.
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("convertButton"))->text(),
                 QStringLiteral("Convert 6 Files to PNG"));
        // With nothing selected a file shows its format, or that it has none.
        model.setSelectedConversionID(std::nullopt);
        window.flushRefresh();
        QCOMPARE(subtitle(window, 2), QStringLiteral(".md"));
        QCOMPARE(subtitle(window, 5), QStringLiteral("No extension"));
    }

    void convertTitle_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty queue") << 0 << true << "Convert" << false;
        QTest::newRow("nothing selected") << 2 << false << "Convert" << false;
        // A single file leaves the count out of the title.
        QTest::newRow("one file") << 1 << true << "Convert to GIF" << true;
        QTest::newRow("three files") << 3 << true << "Convert 3 Files to GIF" << true;
    }

    void convertTitle()
    {
        QFETCH(int, files);
        QFETCH(bool, selected);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        Harness harness;
        ConverterViewModel &model = harness.start();
        // One addFiles call per file.
        for (int i = 0; i < files; ++i)
            model.addFiles({harness.file(QStringLiteral("clip%1.mp4").arg(i))});
        // Without a selected conversion, Convert is off and a note asks the user to pick one.
        model.setSelectedConversionID(selected ? std::optional<QString>(QStringLiteral("mp4-to-gif")) : std::nullopt);
        MainWindow window(&model);
        showWindow(window);
        auto *convert = window.findChild<QPushButton *>(QStringLiteral("convertButton"));
        QCOMPARE(convert->text(), title);
        QCOMPARE(convert->isEnabled(), enabled);
        if (!selected)
            QVERIFY(window.findChild<QLabel *>(QStringLiteral("pickConversionNote"))->isVisible());
    }

    void errorBoxAndActivityLog()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *log = window.findChild<DisclosureHeader *>(QStringLiteral("activityLogToggle"));
        // Expands the activity log so its text can be read.
        QTest::mouseClick(log, Qt::LeftButton);
        auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("activityLogText"));
        QVERIFY(text->isVisible());
        // An empty log shows a placeholder line.
        QCOMPARE(text->toPlainText(), QStringLiteral("Nothing yet."));

        // Converting with nothing queued reports the error instead of starting.
        model.convert(false);  // nothing queued
        window.flushRefresh();
        auto *error = window.findChild<MessageBox *>(QStringLiteral("errorBox"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Add files first."));

        model.addFiles({harness.file(QStringLiteral("a.png")), harness.file(QStringLiteral("b.png"))});
        window.flushRefresh();
        // Adding files hides the error box again.
        QVERIFY(!error->isVisible());
        // The placeholder is replaced, not added to.
        QCOMPARE(text->toPlainText(), QStringLiteral("Added 2 files"));

        // New lines are added below; the reader's scroll position stays.
        for (int i = 0; i < 30; ++i)
            model.addFiles({harness.file(QStringLiteral("more%1.png").arg(i))});
        window.flushRefresh();
        QScrollBar *bar = text->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        const int position = bar->value();
        model.addFiles({harness.file(QStringLiteral("last.png"))});
        window.flushRefresh();
        // The log holds 32 lines: one for the first two files, 30 from the loop and one for
        // last.png.
        QCOMPARE(text->toPlainText().split(QLatin1Char('\n')).size(), 32);
        QVERIFY(text->toPlainText().endsWith(QStringLiteral("Added 1 file")));
        // The scroll position set above is kept even though a line was added.
        QCOMPARE(bar->value(), position);
    }

    void outputFolderReset()
    {
        Harness harness;
        ConverterViewModel &model = harness.start();
        MainWindow window(&model);
        showWindow(window);
        auto *reset = window.findChild<QToolButton *>(QStringLiteral("resetOutputButton"));
        // The reset button shows only while an output folder is set. Clicking it clears the
        // setting, and the button hides again.
        QVERIFY(!reset->isVisible());
        model.setOutputDirectory(QUrl::fromLocalFile(harness.folder.path()));
        window.flushRefresh();
        QVERIFY(reset->isVisible());
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(!model.outputDirectory().has_value());
        window.flushRefresh();
        QVERIFY(!reset->isVisible());
    }

    void progressText_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        // Finished files count whole and the held file counts half: 0.5 of 5 is 10%.
        QTest::newRow("first of five") << QStringList{"hold", "b", "c", "d", "e"} << "1 of 5, 10%";
        // 2.5 of 5 is 50%.
        QTest::newRow("third of five") << QStringList{"a", "b", "hold", "d", "e"} << "3 of 5, 50%";
        // 1.5 of 4 is 37.5%, shown as 38%.
        QTest::newRow("a half rounds away from zero") << QStringList{"a", "hold", "c", "d"} << "2 of 4, 38%";
        // The failed file counts as finished: 1.5 of 3 is 50%.
        QTest::newRow("failed files count as finished") << QStringList{"fail", "hold", "c"} << "2 of 3, 50%";
        // 0.5 of 8 is 6.25%, shown as 6%.
        QTest::newRow("first of eight") << QStringList{"hold", "b", "c", "d", "e", "f", "g", "h"} << "1 of 8, 6%";
    }

    // The progress line during a real run, with the file named "hold" waiting
    // in the converter half way.
    void progressText()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        Harness harness;
        ConverterViewModel &model = harness.start();
        model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
        QList<QUrl> urls;
        for (const QString &name : files)
            urls.append(harness.file(name + QStringLiteral(".mp4")));
        model.addFiles(urls);
        MainWindow window(&model);
        showWindow(window);
        model.convert(true);
        // Refreshes the window before each read, until the run reaches the held file.
        QTRY_COMPARE((window.flushRefresh(), labelText(window, QStringLiteral("progressText"))), text);
    }
};

QTEST_MAIN(InspectorTest)
#include "tst_inspector.moc"
