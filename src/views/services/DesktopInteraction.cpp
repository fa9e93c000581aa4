/*
 * Builds the desktop side of UserInteraction: message boxes for alerts, the open panel dialog, the
 * system clipboard, QDesktopServices for links and FileManagerReveal for showing files. make()
 * starts from the headless set and replaces each of these seams with a lambda. Panels and alerts
 * ask the window getter for their parent at the moment they run, not when make() is called.
 */
#include "views/services/DesktopInteraction.h"

#include "views/services/FileManagerReveal.h"
#include "views/services/OpenPanelDialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace DesktopInteraction {

int runAlert(const AlertRequest &request, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(request.style == AlertRequest::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Velmora"));
    box.setTextFormat(Qt::PlainText);
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    // An empty button list still gives one "OK" button, so buttons.first() below always has an
    // entry.
    const QStringList titles = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    QList<QPushButton *> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QString text = titles.at(i);
        // QPushButton reads a single '&' as a mnemonic marker, so "Save & Quit" becomes "Save &&
        // Quit" to show the ampersand as written.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only the first title gets the accept role; every later one is a reject button.
        QPushButton *button = box.addButton(text, i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
    }
    box.setDefaultButton(buttons.first());
    box.exec();
    // clickedButton() is one of the added buttons or none; indexOf gives its position in the
    // request's order, or -1 when it is none of them.
    return int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}

bool openUrl(const QUrl &url)
{
    // URLs whose scheme begins with "x-apple" are turned down here, before they reach
    // QDesktopServices.
    if (url.scheme().startsWith(QLatin1String("x-apple"), Qt::CaseInsensitive))
        return false;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

UserInteraction make(std::function<QWidget *()> window)
{
    UserInteraction interaction = UserInteraction::headless();
    // The window getter may be empty, and it may return null before the main window exists; either
    // way the panel has no parent.
    interaction.runOpenPanel = [window](const OpenPanelRequest &request) {
        return OpenPanelDialog::run(request, window ? window() : nullptr);
    };
    interaction.runAlert = [window](const AlertRequest &request) {
        return runAlert(request, window ? window() : nullptr);
    };
    interaction.setClipboardText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    interaction.openUrl = [](const QUrl &url) { return openUrl(url); };
    interaction.revealInFileManager = [](const QList<QUrl> &files) { return FileManagerReveal::standard().reveal(files); };
    return interaction;
}

} // namespace DesktopInteraction
