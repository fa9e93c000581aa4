#pragma once

#include <QWidget>

class ConverterViewModel;
class PrimaryButton;
class QPushButton;
class QShortcut;
class SymbolView;
class TextLabel;
class ThinProgressBar;

// Convert, or while a run is active its progress with Stop; then the run's
// one-line result with "Show in Finder" when it produced files.
class ConvertControls final : public QWidget {
    Q_OBJECT
public:
    explicit ConvertControls(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

    static QString convertTitle(const ConverterViewModel &model);
    static QString progressText(const ConverterViewModel &model);

private:
    ConverterViewModel *m_model;
    PrimaryButton *m_convert;
    QWidget *m_progressBox;
    ThinProgressBar *m_progress;
    TextLabel *m_progressText;
    QPushButton *m_stop;
    QShortcut *m_escape;
    QWidget *m_resultRow;
    SymbolView *m_resultSymbol;
    TextLabel *m_result;
    QPushButton *m_reveal;
};
