#pragma once

#include "core/EngineTool.h"
#include "views/kit/Theme.h"

#include <QWidget>

class ConverterViewModel;
class ElidedLabel;
class PrimaryButton;
class QPushButton;
class SymbolView;
class TextLabel;

// One installable engine in the engine setup sheet: its state symbol and tag,
// purpose, the problem of a broken start, licence and path, and the install
// or repair, copy and website buttons.
class EngineSetupRow : public QWidget {
    Q_OBJECT
public:
    EngineSetupRow(ConverterViewModel *model, const QString &toolID, QWidget *parent = nullptr);

    QString toolID() const { return m_toolID; }
    // Reads the engine's status and the install state from the model.
    void refresh(const ToolStatus &status);

    // The state's symbol, colour and tag.
    struct State {
        QString symbol;
        Theme::Role color;
        QString tag;
    };
    static State state(const ToolStatus &status);
    // The install button's title: "Working" while the engine is being
    // installed, else "Repair" or "Install" by its state.
    static QString installTitle(const ToolStatus &status, bool beingInstalled);

private:
    ConverterViewModel *m_model;
    QString m_toolID;
    ToolStatus m_status;
    SymbolView *m_symbol;
    TextLabel *m_name;
    TextLabel *m_tag;
    TextLabel *m_purpose;
    TextLabel *m_problem;
    ElidedLabel *m_license;
    PrimaryButton *m_install;
    QPushButton *m_copy;
    QPushButton *m_website;
};
