/*
 * Base for sheets that mirror the model. Each change signal restarts a single-shot timer with a
 * zero interval, so a burst of changes within one event-loop turn leads to one refresh. refreshNow
 * runs the subclass's refresh, keeps the chosen default button, and fits sheets without a fixed
 * height to their content.
 */
#include "views/sheets/ModelSheet.h"

#include <QLayout>
#include <QPushButton>
#include <QShowEvent>

ModelSheet::ModelSheet(ConverterViewModel *model, int width, std::optional<int> height, QWidget *parent)
    : SheetDialog(width, height, parent), m_model(model), m_heightFollowsContent(!height)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ModelSheet::refreshNow);
    if (m_model)
        connect(m_model, &ConverterViewModel::changed, this, &ModelSheet::scheduleRefresh);
}

void ModelSheet::scheduleRefresh()
{
    m_refreshTimer.start();
}

void ModelSheet::refreshNow()
{
    // Stops any pending timer, so a refresh that runs now is not followed by a second one that was
    // already scheduled.
    m_refreshTimer.stop();
    // The model is held by a QPointer, so after it is destroyed refreshes stop.
    if (!m_model)
        return;
    refresh();
    // Buttons made by this refresh lose their automatic-default role too.
    setDefaultButton(defaultButton());
    if (m_heightFollowsContent && layout()) {
        layout()->activate();
        const int natural = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                          : layout()->totalSizeHint().height();
        // Capped at the room available. For example, a natural height of 900 with 700 of room
        // gives 700, and the height changes only if it is positive and differs from the current
        // one.
        const int height = qMin(natural, room().height());
        if (height > 0 && height != this->height()) {
            setFixedHeight(height);
            keepOnScreen();
        }
    }
}

void ModelSheet::showEvent(QShowEvent *event)
{
    refreshNow();
    SheetDialog::showEvent(event);
}
