#pragma once

#include "core/EngineTool.h"
#include "views/kit/CardFrame.h"

class ConverterViewModel;
class ElidedLabel;
class QLineEdit;
class QToolButton;
class SymbolView;
class TextLabel;

// One tool's executable path in the settings sheet: its state and the path
// the scan found, a field for a path of the user's own, a button to choose
// the executable and one to clear the field. Every edit is saved as typed
// (the model stores it trimmed); the field is written from the model only
// while the user is not typing in it.
class EnginePathPreferenceRow : public CardFrame {
    Q_OBJECT
public:
    EnginePathPreferenceRow(ConverterViewModel *model, const EngineTool &tool, QWidget *parent = nullptr);

    void refresh();

private:
    ConverterViewModel *m_model;
    EngineTool m_tool;
    SymbolView *m_symbol;
    ElidedLabel *m_found;
    QLineEdit *m_path;
    QToolButton *m_choose;
    QToolButton *m_clear;
};
