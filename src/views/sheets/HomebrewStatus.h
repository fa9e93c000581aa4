#pragma once

#include <QWidget>

class ConverterViewModel;
class QLabel;
class QPushButton;
class SymbolView;
class TextLabel;

// Whether Homebrew was found: a quiet "Homebrew ready", or the button that
// installs it.
class HomebrewStatus : public QWidget {
    Q_OBJECT
public:
    explicit HomebrewStatus(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

private:
    ConverterViewModel *m_model;
    QWidget *m_ready;
    QPushButton *m_install;
};
