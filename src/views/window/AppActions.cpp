/*
 * Gives every command a stable string id and builds each command once as a QAction owned by
 * AppActions. The constructor creates the actions through make(), which registers each under its
 * id. Each action gets its text, any shortcut and a handler that calls the view model. The
 * constructor then sets the enabled states with updateActions(). all() returns the same action
 * objects in the fixed order of allAppActionIDs(). Enabled states change only when updateActions()
 * runs, so it has to run again after the model changes.
 */
#include "views/window/AppActions.h"

#include "app/AppInfo.h"
#include "app/ConverterViewModel.h"

#include <QAction>
#include <QKeySequence>

// Every enumerator has a case; the trailing empty string is reached only for a value outside the
// enum. The string becomes the action's objectName, so renaming one changes that name.
QString rawValue(AppActionID id)
{
    switch (id) {
    case AppActionID::checkForUpdates: return QStringLiteral("checkForUpdates");
    case AppActionID::settings: return QStringLiteral("settings");
    case AppActionID::addFiles: return QStringLiteral("addFiles");
    case AppActionID::convert: return QStringLiteral("convert");
    case AppActionID::clearFileList: return QStringLiteral("clearFileList");
    case AppActionID::setUpEngines: return QStringLiteral("setUpEngines");
    case AppActionID::engineSetup: return QStringLiteral("engineSetup");
    case AppActionID::coverage: return QStringLiteral("coverage");
    case AppActionID::rescanEngines: return QStringLiteral("rescanEngines");
    case AppActionID::website: return QStringLiteral("website");
    case AppActionID::reportProblem: return QStringLiteral("reportProblem");
    case AppActionID::privacyPolicy: return QStringLiteral("privacyPolicy");
    case AppActionID::legalNotices: return QStringLiteral("legalNotices");
    }
    return {};
}

const QList<AppActionID> &allAppActionIDs()
{
    // Built once on first call. This order is the order all() returns. An id added to the enum but
    // not to this list is left out of all().
    static const QList<AppActionID> ids = {
        AppActionID::checkForUpdates, AppActionID::settings,     AppActionID::addFiles,
        AppActionID::convert,         AppActionID::clearFileList, AppActionID::setUpEngines,
        AppActionID::engineSetup,     AppActionID::coverage,     AppActionID::rescanEngines,
        AppActionID::website,         AppActionID::reportProblem, AppActionID::privacyPolicy,
        AppActionID::legalNotices,
    };
    return ids;
}

AppActions::AppActions(ConverterViewModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // Returns a handler for one sheet. The sheet value is captured by copy, so each action keeps
    // the sheet it was built with.
    const auto sheet = [this](ActiveSheet value) { return [this, value] { m_model->setActiveSheet(value); }; };

    connect(make(AppActionID::checkForUpdates, QStringLiteral("Check for Updates…")), &QAction::triggered, this,
            [this] { m_model->checkForUpdates(); });
    QAction *settings = make(AppActionID::settings, QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, sheet(ActiveSheet::preferences()));

    QAction *addFiles = make(AppActionID::addFiles, QStringLiteral("Add Files…"));
    addFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(addFiles, &QAction::triggered, this, [this] { m_model->pickFiles(); });
    QAction *convert = make(AppActionID::convert, QStringLiteral("Convert"));
    // Ctrl with Return and Ctrl with Enter both trigger Convert, covering the main key and the
    // keypad key.
    convert->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(convert, &QAction::triggered, this, [this] { m_model->convert(false); });
    QAction *clear = make(AppActionID::clearFileList, QStringLiteral("Clear File List"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace));
    connect(clear, &QAction::triggered, this, [this] { m_model->clearQueue(); });

    // Set Up Engines opens the welcome sheet, and Engine Setup below opens the engine setup sheet;
    // they are two different sheets.
    connect(make(AppActionID::setUpEngines, QStringLiteral("Set Up Engines…")), &QAction::triggered, this,
            sheet(ActiveSheet::welcome()));
    QAction *engineSetup = make(AppActionID::engineSetup, QStringLiteral("Engine Setup…"));
    engineSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(engineSetup, &QAction::triggered, this, sheet(ActiveSheet::engineSetup()));
    connect(make(AppActionID::coverage, QStringLiteral("What Works on This Mac")), &QAction::triggered, this,
            sheet(ActiveSheet::coverage()));
    QAction *rescan = make(AppActionID::rescanEngines, QStringLiteral("Rescan Engines"));
    rescan->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    // This calls the same model method as the sidebar's rescan button.
    connect(rescan, &QAction::triggered, this, [this] { m_model->refreshTools(); });

    connect(make(AppActionID::website, QStringLiteral("Velmora Website")), &QAction::triggered, this,
            [this] { m_model->openLink(AppInfo::websiteURL()); });
    connect(make(AppActionID::reportProblem, QStringLiteral("Report a Problem…")), &QAction::triggered, this,
            [this] { m_model->reportProblem(); });
    connect(make(AppActionID::privacyPolicy, QStringLiteral("Privacy Policy")), &QAction::triggered, this,
            [this] { m_model->openLink(AppInfo::privacyURL()); });
    connect(make(AppActionID::legalNotices, QStringLiteral("Legal Notices")), &QAction::triggered, this,
            sheet(ActiveSheet::legal()));

    // Sets the initial enabled states before any model change arrives.
    updateActions();
}

QAction *AppActions::make(AppActionID id, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(rawValue(id));
    // Shortcuts of the shared actions work in the window and in every sheet.
    action->setShortcutContext(Qt::WindowShortcut);
    // A second make() with the same id would replace the hash entry; the earlier action stays a
    // child of this object.
    m_actions.insert(id, action);
    return action;
}

// Returns nullptr for an id with no action, which is QHash::value's default.
QAction *AppActions::action(AppActionID id) const { return m_actions.value(id); }

QList<QAction *> AppActions::all() const
{
    QList<QAction *> actions;
    // An id with no action adds a nullptr entry, so the list length always matches
    // allAppActionIDs().
    for (AppActionID id : allAppActionIDs())
        actions.append(m_actions.value(id));
    return actions;
}

void AppActions::updateActions()
{
    // Add Files and Clear File List are disabled during a conversion. Clearing also needs a
    // non-empty queue, and Convert follows canConvert() alone. The other commands are never
    // disabled here.
    const bool converting = m_model->isConverting();
    action(AppActionID::addFiles)->setEnabled(!converting);
    action(AppActionID::convert)->setEnabled(m_model->canConvert());
    action(AppActionID::clearFileList)->setEnabled(!m_model->queue().isEmpty() && !converting);
}
