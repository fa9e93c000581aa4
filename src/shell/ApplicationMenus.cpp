/*
 * Builds the main window's menu bar from four menus whose entries are mostly the shared actions
 * held by AppActions; About, Quit and Close Window are the only actions made here. Quit and Close
 * Window both just close the main window, so anything that should happen on leaving goes through
 * the window's own close handling. The Quit action is also added to every sheet the window's
 * router opens, so its shortcut keeps working while a sheet has focus.
 */
#include "shell/ApplicationMenus.h"

#include "app/AppInfo.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/AppActions.h"
#include "views/window/MainWindow.h"
#include "views/window/SheetRouter.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace {

void showAbout(QMainWindow *window)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Velmora"),
                                QStringLiteral("Velmora ") + AppInfo::version(), QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setInformativeText(QStringLiteral("Converts audio, video, images, documents, e-mail and comics on this "
                                           "computer. Nothing is uploaded."));
    // Freed when dismissed; open() shows the box window-modal and returns at once, so each About
    // click builds a fresh box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

void ApplicationMenus::install(MainWindow *window, AppActions *actions)
{
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // The menus get the same QAction objects AppActions holds, so text, enabling and shortcuts set
    // there show here too.
    const auto add = [actions](QMenu *menu, AppActionID id) { menu->addAction(actions->action(id)); };

    QMenu *app = bar->addMenu(QStringLiteral("&Velmora"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    QAction *about = app->addAction(QStringLiteral("About Velmora"));
    about->setObjectName(QStringLiteral("about"));
    // With these menu roles Qt can move About and Quit into the platform's application menu,
    // whichever menu they were added to.
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, window, [window] { showAbout(window); });
    add(app, AppActionID::checkForUpdates);
    app->addSeparator();
    add(app, AppActionID::settings);
    app->addSeparator();
    QAction *quit = app->addAction(QStringLiteral("Quit Velmora"));
    quit->setObjectName(QStringLiteral("quit"));
    // Ctrl+Q also where the platform's theme names no key for quitting.
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    quit->setShortcuts(quitKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : quitKeys);
    quit->setMenuRole(QAction::QuitRole);
    // Closes the window rather than quitting the application directly.
    QObject::connect(quit, &QAction::triggered, window, [window] { window->close(); });
    // A sheet is a window of its own: the menu bar's shortcut does not reach
    // it, and the Installing sheet is open for the whole of every install.
    QObject::connect(window->router(), &SheetRouter::sheetOpened, quit,
                     [quit](SheetDialog *dialog) { dialog->addAction(quit); });

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    add(file, AppActionID::addFiles);
    add(file, AppActionID::convert);
    add(file, AppActionID::clearFileList);
    file->addSeparator();
    QAction *close = file->addAction(QStringLiteral("Close Window"));
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, window, [window] { window->close(); });

    QMenu *engines = bar->addMenu(QStringLiteral("&Engines"));
    engines->setObjectName(QStringLiteral("enginesMenu"));
    add(engines, AppActionID::setUpEngines);
    add(engines, AppActionID::engineSetup);
    add(engines, AppActionID::coverage);
    add(engines, AppActionID::rescanEngines);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, AppActionID::website);
    add(help, AppActionID::reportProblem);
    add(help, AppActionID::privacyPolicy);
    help->addSeparator();
    add(help, AppActionID::legalNotices);
}
