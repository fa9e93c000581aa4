#pragma once

#include "views/sheets/ModelSheet.h"

#include <QList>
#include <QSet>

class PrimaryButton;
class QPushButton;
class QVBoxLayout;
class TextLabel;
class WelcomeEngineRow;

// The first-run sheet: how many conversions work with the system alone, the
// engines that add the rest with what each adds, the engines worth
// installing ticked, and the totals before and after. Either answer is
// remembered, so the sheet does not open by itself again.
class WelcomeSheet : public ModelSheet {
    Q_OBJECT
public:
    explicit WelcomeSheet(ConverterViewModel *model, QWidget *parent = nullptr);

    const QSet<QString> &selected() const { return m_selected; }

    // "Ready now: R of N. With the selected engines: T."
    static QString totalLine(qint64 ready, qint64 total, qint64 withSelected);

public slots:
    // Escape and "Not Now".
    void reject() override;

protected:
    void refresh() override;

private:
    QList<ToolStatus> offered() const;
    void preselect();
    void installSelected();

    QSet<QString> m_selected;
    bool m_didPreselect = false;
    TextLabel *m_builtIn;
    QVBoxLayout *m_rowsLayout;
    QList<WelcomeEngineRow *> m_rows;
    TextLabel *m_total;
    QPushButton *m_notNow;
    PrimaryButton *m_install;
};
