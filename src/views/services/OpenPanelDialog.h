#pragma once

#include "app/OpenPanelRequest.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

// The open panel the model asks for, as Qt's own (non-native) file dialog so
// that it can take files and folders in one choice when both are allowed.
// With both allowed, the accept button takes every selected entry as it is,
// folders included; double-clicking a folder still opens it.
class OpenPanelDialog final : public QFileDialog {
    Q_OBJECT
public:
    explicit OpenPanelDialog(const OpenPanelRequest &request, QWidget *parent = nullptr);

    QList<QUrl> chosenUrls() const;

    // Runs the panel modally over `parent`; the chosen items, or none.
    static QList<QUrl> run(const OpenPanelRequest &request, QWidget *parent);

public slots:
    void accept() override;

private:
    bool m_filesAndFolders;
    QList<QUrl> m_chosen;
};
