#pragma once

#include <QObject>
#include <QTimer>

// Coalesces model changes into one refresh per turn of the event loop:
// any number of schedule() calls before control returns to the loop give one
// `refresh` signal.
class RefreshScheduler final : public QObject {
    Q_OBJECT
public:
    explicit RefreshScheduler(QObject *parent = nullptr);

    void schedule();
    bool isPending() const { return m_timer.isActive(); }
    // Runs a pending refresh now (and nothing when none is pending).
    void flush();

signals:
    void refresh();

private:
    QTimer m_timer;
};
