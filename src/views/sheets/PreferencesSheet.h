#pragma once

#include "views/sheets/ModelSheet.h"

#include <QList>

class ElidedLabel;
class EnginePathPreferenceRow;
class QPushButton;
class QToolButton;
class SegmentedControl;

// The settings: where converted files go, the default output folder and a
// path of the user's own for each engine. Every change is saved by the model
// at once; Done only closes.
class PreferencesSheet : public ModelSheet {
    Q_OBJECT
public:
    explicit PreferencesSheet(ConverterViewModel *model, QWidget *parent = nullptr);

protected:
    void refresh() override;

private:
    SegmentedControl *m_location;
    QToolButton *m_forgetFolder;
    ElidedLabel *m_folder;
    QList<EnginePathPreferenceRow *> m_rows;
};
