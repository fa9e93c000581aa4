/*
 * A zero-interval single-shot timer coalesces calls: schedule() starts it only when it is idle.
 * flush() stops it before emitting, so a pending timeout cannot send a second refresh.
 */
#include "views/window/RefreshScheduler.h"

RefreshScheduler::RefreshScheduler(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &RefreshScheduler::refresh);
}

void RefreshScheduler::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void RefreshScheduler::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit refresh();
}
