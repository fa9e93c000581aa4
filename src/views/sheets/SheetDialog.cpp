#include "views/sheets/SheetDialog.h"

#include "app/ConverterViewModel.h"

#include <QLayout>
#include <QPushButton>
#include <QShowEvent>

SheetDialog::SheetDialog(ConverterViewModel *model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowModality(Qt::WindowModal);
    setModal(true);
    setSizeGripEnabled(false);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &SheetDialog::refreshNow);
    if (m_model)
        connect(m_model, &ConverterViewModel::changed, this, &SheetDialog::scheduleRefresh);
}

void SheetDialog::scheduleRefresh()
{
    m_refreshTimer.start();
}

void SheetDialog::refreshNow()
{
    m_refreshTimer.stop();
    if (!m_model)
        return;
    refresh();
    ensureNoAutoDefaults();
    if (m_heightFollowsContent && layout()) {
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                         : layout()->totalSizeHint().height();
        if (height > 0 && height != this->height())
            setFixedHeight(height);
    }
}

void SheetDialog::setReturnButton(QPushButton *button)
{
    m_returnButton = button;
    ensureNoAutoDefaults();
}

void SheetDialog::ensureNoAutoDefaults()
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(button == m_returnButton);
    }
}

void SheetDialog::fixSize(int width, int height)
{
    setFixedSize(width, height);
}

void SheetDialog::fixWidth(int width)
{
    setFixedWidth(width);
    m_heightFollowsContent = true;
}

void SheetDialog::showEvent(QShowEvent *event)
{
    refreshNow();
    QDialog::showEvent(event);
}
