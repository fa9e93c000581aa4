#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class ConverterViewModel;
class QAction;

// The application's commands, each created once and shared by the menus,
// the shortcuts, the buttons and every open sheet. The id's raw value is
// also the action's objectName.
enum class AppActionID {
    checkForUpdates,
    settings,
    addFiles,
    convert,
    clearFileList,
    setUpEngines,
    engineSetup,
    coverage,
    rescanEngines,
    website,
    reportProblem,
    privacyPolicy,
    legalNotices,
};

QString rawValue(AppActionID id);
const QList<AppActionID> &allAppActionIDs();

class AppActions final : public QObject {
    Q_OBJECT
public:
    explicit AppActions(ConverterViewModel *model, QObject *parent = nullptr);

    QAction *action(AppActionID id) const;
    QList<QAction *> all() const;
    // Enables and disables the commands from the model's current state.
    void updateActions();

private:
    QAction *make(AppActionID id, const QString &text);

    ConverterViewModel *m_model;
    QHash<AppActionID, QAction *> m_actions;
};
