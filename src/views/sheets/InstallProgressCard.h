#pragma once

#include "views/kit/CardFrame.h"

class ConverterViewModel;
class SymbolView;
class TextLabel;
class ThinProgressBar;

// The running or last install in the engine setup sheet: its status and
// detail, the step counter and a progress bar (indeterminate while the
// number of steps is not known).
class InstallProgressCard : public CardFrame {
    Q_OBJECT
public:
    explicit InstallProgressCard(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

private:
    ConverterViewModel *m_model;
    SymbolView *m_symbol;
    TextLabel *m_status;
    TextLabel *m_detail;
    TextLabel *m_counter;
    ThinProgressBar *m_bar;
};
