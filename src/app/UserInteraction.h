#pragma once

#include "app/AlertRequest.h"
#include "app/OpenPanelRequest.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// What the model asks of the user's desktop. The window fills these with
// QFileDialog, QMessageBox, QClipboard, QDesktopServices and the file
// manager; tests fill them with fakes. Every call is made on the main thread
// and may block in a modal loop.
struct UserInteraction {
    // Runs an open panel; the chosen items, or none when it was cancelled.
    // A panel for files and folders together ("Add Files…") needs a
    // non-native QFileDialog in ExistingFiles mode that also accepts folders.
    std::function<QList<QUrl>(const OpenPanelRequest &)> runOpenPanel;
    // Runs an alert; the index of the button that ended it (0 is the
    // default button), or -1 when it was dismissed otherwise.
    std::function<int(const AlertRequest &)> runAlert;
    // Replaces the clipboard's content with plain text.
    std::function<void(const QString &)> setClipboardText;
    // Opens a link (web page, mailto:, folder) with the user's program for
    // it; false when nothing could open it.
    std::function<bool(const QUrl &)> openUrl;
    // Shows the files selected in the file manager; false when nothing
    // showed them.
    std::function<bool(const QList<QUrl> &)> revealInFileManager;

    // Without a window: panels are cancelled, alerts dismissed, links and the
    // clipboard unavailable.
    static UserInteraction headless();
};
