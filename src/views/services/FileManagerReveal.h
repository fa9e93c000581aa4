#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

// Shows files selected in the desktop's file manager: the freedesktop
// FileManager1.ShowItems call on the session bus, or, when no file manager
// answers it, each distinct folder opened on its own.
class FileManagerReveal {
public:
    using ShowItems = std::function<bool(const QStringList &uris)>;
    using OpenUrl = std::function<bool(const QUrl &url)>;

    FileManagerReveal(ShowItems showItems, OpenUrl openUrl);
    // The session bus and QDesktopServices.
    static FileManagerReveal standard();

    // False when neither way showed anything.
    bool reveal(const QList<QUrl> &files) const;

    // The D-Bus call, with a short timeout; false on any error reply.
    static bool showItemsOnSessionBus(const QStringList &uris);

private:
    ShowItems m_showItems;
    OpenUrl m_openUrl;
};
