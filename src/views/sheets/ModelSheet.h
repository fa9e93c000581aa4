#pragma once

#include "app/ConverterViewModel.h"
#include "views/sheets/SheetDialog.h"

#include <QPointer>
#include <QTimer>
#include <optional>

// A sheet that shows the model: it reads the model again, once per turn of
// the event loop, after the model announced changes. A sheet without a fixed
// height takes the height its content needs at its fixed width.
class ModelSheet : public SheetDialog {
    Q_OBJECT
public:
    ModelSheet(ConverterViewModel *model, int width, std::optional<int> height, QWidget *parent = nullptr);

    ConverterViewModel *model() const { return m_model; }

    // Runs the pending refresh now (tests and captures call it instead of
    // waiting for the event loop).
    void refreshNow();

protected:
    // Reads the model and sets every control from it.
    virtual void refresh() = 0;

    void scheduleRefresh();
    void showEvent(QShowEvent *event) override;

private:
    QPointer<ConverterViewModel> m_model;
    QTimer m_refreshTimer;
    bool m_heightFollowsContent;
};
