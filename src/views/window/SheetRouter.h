#pragma once

#include "views/sheets/SheetDialog.h"
#include "views/sheets/SheetFactory.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppActions;
class ConverterViewModel;
class SheetDialog;
class QWidget;

// Shows the model's active sheet. sync() compares the model's sheet with the
// open dialog: the same id keeps it, none closes it, another id swaps it.
// A dialog that the router closes (to swap it or to follow none) never writes
// back to the model; one that the user closes (Done, Escape, the close box)
// sets the active sheet to none, unless the model has moved on to another
// sheet meanwhile.
class SheetRouter final : public QObject {
    Q_OBJECT
public:
    SheetRouter(ConverterViewModel *model, QWidget *window, AppActions *actions, QObject *parent = nullptr);

    SheetFactory &factory() { return m_factory; }
    void sync();

    SheetDialog *currentDialog() const { return m_dialog; }
    QString currentSheetID() const { return m_dialog ? m_sheetID : QString(); }

signals:
    // A new sheet dialog was opened.
    void sheetOpened(SheetDialog *dialog);

private:
    void closeCurrent();
    void dialogFinished(SheetDialog *dialog);

    ConverterViewModel *m_model;
    QWidget *m_window;
    AppActions *m_actions;
    SheetFactory m_factory;
    QPointer<SheetDialog> m_dialog;
    QString m_sheetID;
};
