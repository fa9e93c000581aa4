#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class ConverterViewModel;

// Receives the files the desktop asks Velmora to open (the command line of
// this launch, a later launch's hand-over): queues them in the model, or
// parks them until the model is handed over when the window first shows.
class FileOpenDelegate final : public QObject {
    Q_OBJECT
public:
    explicit FileOpenDelegate(QObject *parent = nullptr);

    ConverterViewModel *model() const { return m_model; }
    // Holds the model weakly; queues the parked files in one call.
    void setModel(ConverterViewModel *model);
    // File URLs are kept in order, everything else dropped; none left changes
    // nothing. Otherwise they are queued (or parked) and the window is asked
    // to come to the front.
    void openFiles(const QList<QUrl> &urls);

    const QList<QUrl> &pendingFiles() const { return m_pendingFiles; }

signals:
    void activationRequested();

private:
    QPointer<ConverterViewModel> m_model;
    QList<QUrl> m_pendingFiles;
};
