#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C in the terminal, the end of the
// session) into an orderly quit of the event loop, so the model's quit path
// stops the run and every child process group instead of the process just
// dying. The handler only writes a byte to a pipe; the event loop does the
// rest. One instance per process.
class QuitOnSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void quitRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
