/*
 * Explains the permission prompts that installs and conversions can meet, and offers two buttons
 * that ask the model to open the matching privacy settings pages. Both addresses come from static
 * functions that return fixed strings, so callers can get them without building the widget. The
 * widget holds no state: each button's lambda passes its address straight to the model.
 */
#include "views/sheets/PermissionNote.h"

#include "app/ConverterViewModel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Returns a fixed string that the Automation button passes to the model's openSystemSettings.
QString PermissionNote::automationSettingsAddress()
{
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
}

QString PermissionNote::filesSettingsAddress()
{
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders");
}

PermissionNote::PermissionNote(ConverterViewModel *model, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionNote"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolView(QStringLiteral("hand.raised"), Theme::Role::orange, 16, this);
    symbol->setBoxWidth(20);
    // Aligned to the top, so the symbol stays beside the heading when the note wraps onto more
    // lines.
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(new TextLabel(QStringLiteral("Permissions"), Theme::TextStyle::headline));
    auto *note = new TextLabel(
        QStringLiteral("Installs run in Terminal, so macOS asks once whether Velmora may control Terminal, and "
                       "Homebrew may ask for your password there. Conversions only touch the files and folders you "
                       "choose."),
        Theme::TextStyle::caption, Theme::Role::secondaryText);
    note->setWordWrap(true);
    text->addWidget(note);
    auto *buttons = new QHBoxLayout;
    auto *automation = new QPushButton(QStringLiteral("Automation Settings"), this);
    automation->setObjectName(QStringLiteral("automationSettingsButton"));
    auto *files = new QPushButton(QStringLiteral("Files and Folders Settings"), this);
    files->setObjectName(QStringLiteral("filesSettingsButton"));
    // Both buttons take their accessible name from their title and use the callout font.
    for (QPushButton *button : {automation, files}) {
        button->setAccessibleName(button->text());
        button->setFont(Theme::font(Theme::TextStyle::callout));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    text->addLayout(buttons);
    row->addLayout(text, 1);

    // The lambdas capture the raw model pointer, not the widget, so the model must outlive these
    // buttons.
    connect(automation, &QPushButton::clicked, this,
            [model] { model->openSystemSettings(automationSettingsAddress()); });
    connect(files, &QPushButton::clicked, this, [model] { model->openSystemSettings(filesSettingsAddress()); });
}
