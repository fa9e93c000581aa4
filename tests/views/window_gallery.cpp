// Renders the main window after a run of eight files, light and dark, to PNG
// files for a person to look at: window-gallery OUTPUT_FOLDER. Some files
// fail with reasons of two and three lines, one is converted with two
// warnings. The window opens as it does on the screen the program runs on
// (QT_QPA_PLATFORM=offscreen:configfile=... and QT_SCALE_FACTOR choose it).
// Not a test.
#include "ViewTestModel.h"
#include "ViewTestWindow.h"

#include "views/kit/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <cstdio>

using namespace ViewTest;

namespace {

void render(Theme::Appearance appearance, const QString &folder)
{
    Theme::apply(*qApp, appearance);
    const QString look = appearance == Theme::Appearance::light ? QStringLiteral("light") : QStringLiteral("dark");
    Harness harness;
    ConverterViewModel &model = harness.start();
    MainWindow window(&model);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("%s: window not shown\n", qPrintable(look));
    window.flushRefresh();
    QList<QUrl> files;
    for (const char *name : {"a.mp4", "fail2 chunks.mp4", "b.mp4", "fail3 clip.mp4", "damaged pages.mp4", "c.mp4",
                             "d.mp4", "holiday_clip_from_the_beach_at_sunset_2024_final.mp4"})
        files.append(harness.file(QString::fromLatin1(name)));
    model.addFiles(files);
    model.setSelectedConversionID(QStringLiteral("mp4-to-gif"));
    window.flushRefresh();
    QApplication::processEvents();
    grab(window).save(QDir(folder).filePath(look + QStringLiteral("-queued.png")));

    QSignalSpy finished(&model, &ConverterViewModel::conversionRunFinished);
    model.convert(false);
    finished.wait(10000);
    QImage image = grab(window);
    image.save(QDir(folder).filePath(look + QStringLiteral("-converted.png")));
    std::printf("%s: screen %d x %d, window %d x %d\n", qPrintable(look), window.screen()->availableGeometry().width(),
                window.screen()->availableGeometry().height(), window.width(), window.height());

    // The queue's list alone, scrolled to each row of several lines.
    auto *list = window.findChild<QAbstractItemView *>(QStringLiteral("queueList"));
    auto *box = list->parentWidget();
    for (int row : {1, 3, 4}) {
        list->scrollTo(list->model()->index(row, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        box->grab().save(QDir(folder).filePath(look + QStringLiteral("-list-row%1.png").arg(row)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    for (Theme::Appearance appearance : {Theme::Appearance::light, Theme::Appearance::dark})
        render(appearance, folder);
    return 0;
}
