#pragma once

#include "app/ConverterViewModel.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QPushButton;

// The frame of every sheet: a window-modal dialog over the main window that
// reads the one model and draws itself again, once per turn of the event
// loop, after the model announced changes. Return clicks the sheet's default
// button (and nothing while it is disabled), never a button that merely has
// focus; Escape rejects. Closing goes through done(); the router, not the
// sheet, writes the model's activeSheet back.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SheetDialog(ConverterViewModel *model, QWidget *parent = nullptr);

    ConverterViewModel *model() const { return m_model; }

    // Runs the pending refresh now (tests and captures call it instead of
    // waiting for the event loop).
    void refreshNow();

protected:
    // Reads the model and sets every control from it.
    virtual void refresh() = 0;
    // Makes `button` the one Return presses; every other push button of the
    // sheet loses the focus-follows-default behaviour.
    void setReturnButton(QPushButton *button);
    // A fixed size, or a fixed width with the height following the content.
    void fixSize(int width, int height);
    void fixWidth(int width);

    void scheduleRefresh();
    void showEvent(QShowEvent *event) override;

private:
    void ensureNoAutoDefaults();

    QPointer<ConverterViewModel> m_model;
    QPointer<QPushButton> m_returnButton;
    QTimer m_refreshTimer;
    bool m_heightFollowsContent = false;
};
