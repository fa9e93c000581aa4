#pragma once

#include "views/sheets/ModelSheet.h"

#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class SetupCard;
class SymbolView;
class TextLabel;
class ThinProgressBar;

// A running install and its outcome: status, progress, the Terminal note
// while Terminal runs it, and the newest lines of its output. Hiding the
// sheet leaves the install running.
class InstallingSheet : public ModelSheet {
    Q_OBJECT
public:
    explicit InstallingSheet(ConverterViewModel *model, QWidget *parent = nullptr);

    // How many of the newest log lines the box shows.
    static constexpr int shownLines = 200;

protected:
    void refresh() override;

private:
    SymbolView *m_symbol;
    TextLabel *m_title;
    TextLabel *m_status;
    ThinProgressBar *m_bar;
    SetupCard *m_terminalNote;
    QPlainTextEdit *m_log;
    QPushButton *m_openEngineSetup;
    QPushButton *m_close;
    QStringList m_shown;
    // The log changed since the last refresh: follow it to its newest line.
    bool m_logAppended = false;
};
