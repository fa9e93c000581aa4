// Velmora's entry. A launch while Velmora already runs hands its files to the
// running instance and ends; otherwise the application starts with its
// window, or, with "--render-screenshots FOLDER", renders its screenshots
// and quits. Without a display it says so in one line.
#include "shell/LaunchRequest.h"
#include "shell/PlatformStartGuard.h"
#include "shell/QuitOnSignals.h"
#include "shell/SingleInstance.h"
#include "shell/VelmoraShell.h"
#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <optional>

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    const LaunchRequest request = LaunchRequest::parse(argumentList(argc, argv), QDir::currentPath());
    // The screenshot mode runs on its own, beside any running instance.
    if (!request.screenshotFolder) {
        QCoreApplication probe(argc, argv);
        if (SingleInstance().handOver(request.files))
            return 0;
    } else if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        // Its pictures are at twice the density of points.
        qputenv("QT_SCALE_FACTOR", "2");
    }

    std::optional<QApplication> application;
    {
        const PlatformStartGuard guard(QString::fromLocal8Bit(argv[0]));
        application.emplace(argc, argv);
    }
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));

    std::optional<Theme::Appearance> appearance;
    if (request.screenshotFolder)
        appearance = request.lightAppearance ? Theme::Appearance::light : Theme::Appearance::dark;
    Theme::apply(*application, appearance);
    QApplication::setWindowIcon(IconCache::applicationIcon());

    // Ctrl+C and the end of the session quit in order, like the menu.
    QuitOnSignals quitSignals;
    QObject::connect(&quitSignals, &QuitOnSignals::quitRequested, &*application, &QCoreApplication::quit);

    SingleInstance instance;
    VelmoraShell shell(request);
    if (!request.screenshotFolder && instance.listen())
        shell.acceptHandOvers(&instance);
    QObject::connect(&shell, &VelmoraShell::screenshotsFinished, &*application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    shell.show();
    return application->exec();
}
