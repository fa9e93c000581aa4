#include "app/ConverterViewModel.h"
#include "views/kit/Theme.h"
#include "views/services/DesktopInteraction.h"
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QPointer>

// A minimal entry until the application shell (menus, single instance,
// screenshot mode) takes over: the model and the main window.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    std::optional<Theme::Appearance> appearance;
    const QStringList arguments = QApplication::arguments();
    const qsizetype flag = arguments.indexOf(QStringLiteral("--appearance"));
    if (flag >= 0 && flag + 1 < arguments.size())
        appearance = arguments.at(flag + 1) == QStringLiteral("light") ? Theme::Appearance::light : Theme::Appearance::dark;
    Theme::apply(app, appearance);

    QPointer<QWidget> window;
    ConverterViewModel::Dependencies dependencies = ConverterViewModel::Dependencies::standard();
    dependencies.interaction = DesktopInteraction::make([&window] { return window.data(); });
    ConverterViewModel model(std::move(dependencies));

    MainWindow mainWindow(&model);
    window = &mainWindow;
    mainWindow.show();

    QObject::connect(&app, &QApplication::aboutToQuit, &model, &ConverterViewModel::shutdown);
    return app.exec();
}
