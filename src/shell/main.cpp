// Velmora's entry. A launch while Velmora already runs hands its files to the
// running instance and ends; otherwise the application starts with its
// window, or, with "--render-screenshots FOLDER", renders its screenshots
// and quits. Without a display it says so in one line. "--help" and
// "--version" print and end, an unknown option ends with a line naming it,
// all before any window.
#include "app/AppInfo.h"
#include "shell/LaunchRequest.h"
#include "shell/PlatformStartGuard.h"
#include "shell/QuitOnSignals.h"
#include "shell/SingleInstance.h"
#include "shell/VelmoraShell.h"
#include "views/kit/IconCache.h"
#include "views/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    const LaunchRequest request = LaunchRequest::parse(argumentList(argc, argv), QDir::currentPath());
    // Qt reads its own options ("-platformpluginpath", "-style", …) from
    // every word it is handed: it gets only those before "--", so that files
    // named like its options stay files. Qt keeps both for its lifetime.
    std::vector<char *> toolkitArgv(argv, argv + std::min<qsizetype>(request.toolkitArgumentCount, argc));
    int toolkitArgc = int(toolkitArgv.size());
    toolkitArgv.push_back(nullptr);
    if (request.unknownOption) {
        print(stderr, QStringLiteral("velmora: unknown option '%1'\n"
                                     "Try 'velmora --help' for more information.\n")
                          .arg(*request.unknownOption));
        return 2;
    }
    if (request.mode == LaunchRequest::Mode::help) {
        print(stdout, LaunchRequest::usage(QStringLiteral("velmora")));
        return 0;
    }
    if (request.mode == LaunchRequest::Mode::version) {
        print(stdout, QStringLiteral("velmora %1\n").arg(AppInfo::version()));
        return 0;
    }
    // The screenshot mode runs on its own, beside any running instance.
    if (!request.screenshotFolder) {
        QCoreApplication probe(toolkitArgc, toolkitArgv.data());
        if (SingleInstance().handOver(request.files))
            return 0;
    } else if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        // Its pictures are at twice the density of points.
        qputenv("QT_SCALE_FACTOR", "2");
    }

    std::optional<QApplication> application;
    {
        const PlatformStartGuard guard(QString::fromLocal8Bit(argv[0]));
        application.emplace(toolkitArgc, toolkitArgv.data());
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

    // Ctrl+C and the end of the session end the application in order, without
    // the questions of the menu's quit.
    QuitOnSignals quitSignals;

    SingleInstance instance;
    VelmoraShell shell(request);
    QObject::connect(&quitSignals, &QuitOnSignals::quitRequested, &shell, &VelmoraShell::terminate);
    if (!request.screenshotFolder && instance.listen())
        shell.acceptHandOvers(&instance);
    QObject::connect(&shell, &VelmoraShell::screenshotsFinished, &*application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    shell.show();
    return application->exec();
}
