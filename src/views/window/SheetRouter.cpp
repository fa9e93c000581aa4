#include "views/window/SheetRouter.h"

#include "app/ConverterViewModel.h"
#include "views/sheets/SheetDialog.h"
#include "views/window/AppActions.h"

SheetRouter::SheetRouter(ConverterViewModel *model, QWidget *window, AppActions *actions, QObject *parent)
    : QObject(parent), m_model(model), m_window(window), m_actions(actions)
{
}

void SheetRouter::sync()
{
    const std::optional<ActiveSheet> &wanted = m_model->activeSheet();
    if (!wanted) {
        closeCurrent();
        return;
    }
    const QString id = wanted->id();
    if (m_dialog && id == m_sheetID)
        return;
    closeCurrent();

    SheetDialog *dialog = m_factory.make(m_model, *wanted, m_window);
    if (!dialog)
        return;
    dialog->setObjectName(QStringLiteral("sheet-") + id);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_actions)
        dialog->addSharedActions(m_actions->all());
    m_dialog = dialog;
    m_sheetID = id;
    connect(dialog, &QDialog::finished, this, [this, dialog] { dialogFinished(dialog); });
    dialog->open();
    emit sheetOpened(dialog);
}

void SheetRouter::closeCurrent()
{
    if (!m_dialog)
        return;
    SheetDialog *dialog = m_dialog;
    m_dialog = nullptr;
    m_sheetID.clear();
    // Closed on the model's behalf: the dialog's finished signal must not
    // reach dialogFinished(), which would set the sheet back to none and so
    // close the sheet that replaces this one.
    disconnect(dialog, &QDialog::finished, this, nullptr);
    dialog->hide();
    dialog->deleteLater();
}

void SheetRouter::dialogFinished(SheetDialog *dialog)
{
    if (dialog != m_dialog)
        return;
    const QString id = m_sheetID;
    m_dialog = nullptr;
    m_sheetID.clear();
    dialog->deleteLater();
    // The user dismissed it. Only the sheet that was shown is cleared.
    const std::optional<ActiveSheet> &current = m_model->activeSheet();
    if (current && current->id() == id)
        m_model->setActiveSheet(std::nullopt);
}
