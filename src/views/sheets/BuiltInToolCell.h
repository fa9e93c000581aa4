#pragma once

#include "core/EngineTool.h"

#include <QWidget>

class SymbolView;
class TextLabel;

// One tool that comes with the system, in the engine setup sheet's grid: a
// check when it works, a question mark when it does not, its name and
// purpose.
class BuiltInToolCell : public QWidget {
    Q_OBJECT
public:
    explicit BuiltInToolCell(QWidget *parent = nullptr);

    void refresh(const ToolStatus &status);

private:
    SymbolView *m_symbol;
    TextLabel *m_name;
    TextLabel *m_purpose;
};
