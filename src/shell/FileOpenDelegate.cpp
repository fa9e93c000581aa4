/*
 * Takes file URLs handed to the program, keeps only local files, and passes them to the model or
 * parks them until setModel supplies one.
 */
#include "shell/FileOpenDelegate.h"

#include "app/ConverterViewModel.h"

FileOpenDelegate::FileOpenDelegate(QObject *parent) : QObject(parent) {}

void FileOpenDelegate::setModel(ConverterViewModel *model)
{
    m_model = model;
    if (!m_model || m_pendingFiles.isEmpty())
        return;
    // Copied and cleared before addFiles, so each parked file is handed over once.
    const QList<QUrl> files = m_pendingFiles;
    m_pendingFiles.clear();
    m_model->addFiles(files);
}

void FileOpenDelegate::openFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return;
    if (m_model)
        m_model->addFiles(files);
    else
        m_pendingFiles += files;
    emit activationRequested();
}
