#include "views/sheets/SheetDialog.h"

#include <QAction>
#include <QPushButton>

SheetDialog::SheetDialog(int width, std::optional<int> height, QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setModal(true);
    if (height)
        setFixedSize(width, *height);
    else
        setFixedWidth(width);
}

void SheetDialog::setDefaultButton(QPushButton *button)
{
    m_defaultButton = button;
    settleButtonRoles();
}

void SheetDialog::addSharedActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        if (action && !this->actions().contains(action))
            addAction(action);
}

void SheetDialog::showEvent(QShowEvent *event)
{
    settleButtonRoles();
    QDialog::showEvent(event);
}

void SheetDialog::settleButtonRoles()
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(button == m_defaultButton);
    }
}
