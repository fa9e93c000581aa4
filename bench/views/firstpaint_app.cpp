// Starts like the application does (theme, model with the real catalog and
// services, main window) and prints one line when the window first paints,
// then quits. bench_mainwindow times it from process start to that line.
#include "app/ConverterViewModel.h"
#include "views/kit/Theme.h"
#include "views/services/DesktopInteraction.h"
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace {

class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Theme::apply(app, Theme::Appearance::light);
    QPointer<QWidget> window;
    ConverterViewModel::Dependencies dependencies = ConverterViewModel::Dependencies::standard();
    dependencies.interaction = DesktopInteraction::make([&window] { return window.data(); });
    ConverterViewModel model(std::move(dependencies));
    MainWindow mainWindow(&model);
    window = &mainWindow;
    FirstPaint watcher;
    mainWindow.centralWidget()->installEventFilter(&watcher);
    mainWindow.show();
    const int status = app.exec();
    model.shutdown();
    return status;
}
