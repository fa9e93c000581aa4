/*
 * Shows the model's open panel as Qt's own file dialog, so that one choice can take both files and
 * folders. The constructor turns the request's flags into a file mode, options and a title. When
 * both files and folders are allowed, accept() reads the selection straight from the dialog's
 * visible list or details view and keeps it in m_chosen. chosenUrls() prefers m_chosen and
 * otherwise falls back to the dialog's own selection. run() ties these together and returns
 * nothing when the dialog is cancelled.
 */
#include "views/services/OpenPanelDialog.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QListView>
#include <QStandardPaths>
#include <QTreeView>

OpenPanelDialog::OpenPanelDialog(const OpenPanelRequest &request, QWidget *parent)
    : QFileDialog(parent), m_filesAndFolders(request.canChooseFiles && request.canChooseDirectories)
{
    setObjectName(QStringLiteral("openPanel"));
    // The native dialog has none of the child views that accept() searches for, so the Qt dialog
    // is always used.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Without the right to create folders, the dialog is read-only, so new folders cannot be made
    // from it.
    setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    setWindowModality(Qt::WindowModal);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The message is used as the title when there is one, and the prompt otherwise. If both are
    // empty, the title is empty.
    setWindowTitle(request.message.isEmpty() ? request.prompt : request.message);
    if (!request.prompt.isEmpty())
        setLabelText(QFileDialog::Accept, request.prompt);

    // Only folders allowed: the dialog lists folders alone. Both allowed falls into the file modes
    // below, and accept() then lets folders through as well.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (m_filesAndFolders && !request.allowsMultipleSelection) {
        // This is applied to every item view the dialog holds, list and details alike, so neither
        // view allows more than one entry.
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

void OpenPanelDialog::accept()
{
    if (!m_filesAndFolders) {
        QFileDialog::accept();
        return;
    }
    // The entries selected in whichever view shows (list or details).
    QAbstractItemView *view = findChild<QListView *>(QStringLiteral("listView"));
    // The details view wins only while it is visible; otherwise the list view's selection is read.
    if (auto *tree = findChild<QTreeView *>(QStringLiteral("treeView")); tree && tree->isVisible())
        view = tree;
    QList<QUrl> chosen;
    if (view && view->selectionModel()) {
        for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
            // selectedRows() gives one index per selected entry. Entries without a file path are
            // skipped.
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty())
                chosen.append(QUrl::fromLocalFile(path));
        }
    }
    if (chosen.isEmpty()) {
        // Nothing selected: a typed name, as the dialog itself reads it.
        QFileDialog::accept();
        return;
    }
    m_chosen = chosen;
    // QDialog::accept() closes with Accepted without QFileDialog's own handling of the selection,
    // so a selected folder is returned as one of the choices.
    QDialog::accept();
}

// m_chosen is filled only by the files-and-folders path in accept(); every other mode uses
// selectedUrls().
QList<QUrl> OpenPanelDialog::chosenUrls() const { return m_chosen.isEmpty() ? selectedUrls() : m_chosen; }

QList<QUrl> OpenPanelDialog::run(const OpenPanelRequest &request, QWidget *parent)
{
    OpenPanelDialog dialog(request, parent);
    // A cancelled or closed panel gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenUrls();
}
