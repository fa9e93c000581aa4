#include "views/services/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>

FileManagerReveal::FileManagerReveal(ShowItems showItems, OpenUrl openUrl)
    : m_showItems(std::move(showItems)), m_openUrl(std::move(openUrl))
{
}

// Real D-Bus and QDesktopServices callbacks; the constructor instead takes any two callbacks.
FileManagerReveal FileManagerReveal::standard()
{
    return FileManagerReveal(&FileManagerReveal::showItemsOnSessionBus,
                             [](const QUrl &url) { return QDesktopServices::openUrl(url); });
}

bool FileManagerReveal::showItemsOnSessionBus(const QStringList &uris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!manager.isValid())
        return false;
    // Three seconds in milliseconds, so a file manager that never answers does not block the
    // caller for longer.
    manager.setTimeout(3000);
    // The second argument is an empty startup id. An error reply or a timeout comes back as an
    // error message, not a ReplyMessage, so either one gives false.
    const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool FileManagerReveal::reveal(const QList<QUrl> &files) const
{
    QStringList uris;
    // Only local files are passed on, fully encoded. For example, a file with a space in its name
    // goes as "%20". With no local files, neither callback is tried.
    for (const QUrl &file : files)
        if (file.isLocalFile())
            uris.append(file.toString(QUrl::FullyEncoded));
    if (uris.isEmpty())
        return false;
    if (m_showItems && m_showItems(uris))
        return true;
    // No file manager took the call: open the folders instead, each once.
    bool opened = false;
    QSet<QString> folders;
    for (const QUrl &file : files) {
        if (!file.isLocalFile())
            continue;
        // The folder that holds the file. For example, /a/x.mp3, /a/y.mp3 and /b/z.txt open /a and
        // /b once each.
        const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        // The result is true if any single folder opened, even if others failed.
        if (m_openUrl && m_openUrl(QUrl::fromLocalFile(folder)))
            opened = true;
    }
    return opened;
}
