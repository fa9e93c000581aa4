/*
 * Fills every desktop hook with an answer that needs no window: nothing chosen, nothing opened,
 * nothing copied.
 */
#include "app/UserInteraction.h"

#include <QDebug>

UserInteraction UserInteraction::headless()
{
    UserInteraction interaction;
    interaction.runOpenPanel = [](const OpenPanelRequest &) { return QList<QUrl>(); };
    interaction.runAlert = [](const AlertRequest &alert) {
        // Alerts still reach the log; -1 reports a dismissal, never a button.
        qInfo().noquote() << alert.message << "-" << alert.informativeText;
        return -1;
    };
    interaction.setClipboardText = [](const QString &) {};
    interaction.openUrl = [](const QUrl &) { return false; };
    interaction.revealInFileManager = [](const QList<QUrl> &) { return false; };
    return interaction;
}
