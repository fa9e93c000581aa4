#pragma once

#include "views/sheets/ModelSheet.h"

#include <QList>

class BuiltInToolCell;
class EngineSetupRow;
class HomebrewStatus;
class InstallProgressCard;
class PrimaryButton;
class QGridLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextLabel;

// Every engine Velmora knows: install, repair, copy the commands, open the
// web site, install Homebrew, follow a running install, see the system's
// own tools and reach the privacy settings.
class EngineSetupSheet : public ModelSheet {
    Q_OBJECT
public:
    explicit EngineSetupSheet(ConverterViewModel *model, QWidget *parent = nullptr);

    // "Install All Missing", "Repair" or "Install and Repair All".
    static QString bulkTitle(int brokenToolCount, int actionableCount);

protected:
    void refresh() override;

private:
    QToolButton *m_rescan;
    QPushButton *m_done;
    PrimaryButton *m_bulkInstall;
    QPushButton *m_copyCommands;
    HomebrewStatus *m_homebrew;
    InstallProgressCard *m_progress;
    TextLabel *m_confinement;
    QVBoxLayout *m_rowsLayout;
    QGridLayout *m_grid;
    QList<EngineSetupRow *> m_rows;
    QList<BuiltInToolCell *> m_cells;
};
