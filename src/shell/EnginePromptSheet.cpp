/*
 * Builds the sheet that offers to install or repair the engines a pending conversion lacks, and
 * the static helpers that word its texts. The constructor lays out the widgets once and calls
 * refreshNow; refresh re-reads each engine's status from the model by the prompt's tool IDs,
 * rewrites every text and rebuilds the engine rows only when the engines or their faults change.
 * Install hands the whole prompt to the model, Convert Now clears the active sheet and converts
 * the ready files, and Cancel rejects the dialog.
 */
#include "shell/EnginePromptSheet.h"

#include "views/kit/CardFrame.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/shared/PrimaryButton.h"
#include "views/sheets/SheetScrollArea.h"
#include "views/sheets/ToolState.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One engine of the prompt: what it is and why it is asked for.
QWidget *engineRow(const ToolStatus &status, QWidget *parent)
{
    // A broken engine gets a wrench, ": repair" after its name and its problem text; a missing one
    // gets a download symbol and its purpose.
    const bool broken = ToolState::isBroken(status);
    auto *row = new CardFrame(parent);
    row->setObjectName(QStringLiteral("promptRow-") + status.tool.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto *symbol = new SymbolView(broken ? QStringLiteral("wrench.and.screwdriver") : QStringLiteral("arrow.down.circle"),
                                  Theme::Role::orange, 15, row);
    symbol->setBoxWidth(18);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    auto *title = new TextLabel(status.tool.name + (broken ? QStringLiteral(": repair") : QString()),
                                Theme::TextStyle::callout);
    title->setTextStyle(Theme::TextStyle::callout, QFont::DemiBold);
    title->setObjectName(QStringLiteral("titleLabel"));
    // status.problem is read only on the broken branch, so a status that counts as broken must
    // carry a problem.
    auto *detail = new TextLabel(broken ? QStringLiteral("Installed but does not start (") + *status.problem
                                              + QStringLiteral("). Repair reinstalls it.")
                                        : status.tool.purpose,
                                 Theme::TextStyle::caption, Theme::Role::secondaryText);
    detail->setObjectName(QStringLiteral("detailLabel"));
    detail->setWordWrap(true);
    text->addWidget(title);
    text->addWidget(detail);
    layout->addLayout(text, 1);
    // The accessible name is the title, so the ": repair" suffix is announced too.
    row->setAccessibleName(title->text());
    return row;
}

} // namespace

QString EnginePromptSheet::names(const QStringList &names)
{
    if (names.isEmpty())
        return QStringLiteral("an engine");
    if (names.size() == 1)
        return names.first();
    // Example: A, B, C gives "A, B" from the first two, then " and C", so "A, B and C"; two names
    // give "A and B" with no comma.
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString EnginePromptSheet::headline(const QStringList &names, bool anyBroken)
{
    // Several broken engines drop the names and the count; several missing ones give the count,
    // e.g. three give "3 free engines are needed". An empty list takes the plural branch: "0 free
    // engines are needed".
    if (anyBroken)
        return names.size() == 1 ? names.first() + QStringLiteral(" needs a repair")
                                 : QStringLiteral("Engines need a repair");
    return names.size() == 1 ? names.first() + QStringLiteral(" is needed")
                             : QString::number(names.size()) + QStringLiteral(" free engines are needed");
}

QString EnginePromptSheet::description(const QStringList &names, const QString &purpose)
{
    const bool one = names.size() == 1;
    // The purpose follows the names directly, so names [A] and purpose "to read PDFs" give "…
    // needs A to read PDFs. It is free and installs in a minute or two."
    return QStringLiteral("Velmora needs ") + EnginePromptSheet::names(names) + u' ' + purpose + QStringLiteral(". ")
           + (one ? QStringLiteral("It is") : QStringLiteral("They are")) + QStringLiteral(" free and ")
           + (one ? QStringLiteral("installs") : QStringLiteral("install")) + QStringLiteral(" in a minute or two.");
}

QString EnginePromptSheet::installNote(bool homebrewFound, const QList<ToolStatus> &tools)
{
    // Without the package manager the note is the same whatever the engines are.
    if (!homebrewFound)
        return QStringLiteral("Homebrew, the free package manager the engines come from, is installed first in a "
                              "Terminal window. It may ask for your password.");
    // Only missing and broken engines count, and the first one whose command is a cask install or
    // uses cpanm is enough to switch to the Terminal wording.
    for (const ToolStatus &status : tools) {
        std::optional<QString> command;
        if (ToolState::isMissing(status))
            command = status.tool.installCommand;
        else if (ToolState::isBroken(status))
            command = status.tool.repairCommand;
        // An engine that is neither missing nor broken leaves the command empty, which holds
        // neither marker.
        const QString relevant = command.value_or(QString());
        if (relevant.contains(QLatin1String("--cask")) || relevant.contains(QLatin1String("cpanm")))
            return QStringLiteral("Installs with Homebrew in a Terminal window, which may ask for your password.");
    }
    return QStringLiteral("Installs with Homebrew in the background. You can keep using Velmora meanwhile.");
}

EnginePromptSheet::EnginePromptSheet(ConverterViewModel *model, const EnginePrompt &prompt, QWidget *parent)
    : ModelSheet(model, 560, std::nullopt, parent), m_prompt(prompt)
{
    setObjectName(QStringLiteral("enginePromptSheet"));
    setWindowTitle(QStringLiteral("Engines Needed"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    m_symbol = new SymbolView(QStringLiteral("shippingbox.fill"), Theme::Role::orange, 34, this);
    m_symbol->setBoxWidth(44);
    m_symbol->setObjectName(QStringLiteral("headerSymbol"));
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_headline = new TextLabel(Theme::TextStyle::title2);
    m_headline->setTextStyle(Theme::TextStyle::title2, QFont::DemiBold);
    m_headline->setObjectName(QStringLiteral("headlineLabel"));
    m_headline->setWordWrap(true);
    m_description = new TextLabel(Theme::TextStyle::callout, Theme::Role::secondaryText);
    m_description->setObjectName(QStringLiteral("descriptionLabel"));
    m_description->setWordWrap(true);
    titles->addWidget(m_headline);
    titles->addWidget(m_description);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The middle scrolls on a short screen; the title and the buttons stay.
    auto *scroll = new SheetScrollArea(this);
    scroll->setObjectName(QStringLiteral("promptScroll"));
    scroll->setHintsWholeContent(true);
    auto *middle = new QVBoxLayout(scroll->content());
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(16);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(6);
    middle->addLayout(m_rowsLayout);

    m_readyFiles = new TextLabel(Theme::TextStyle::callout, Theme::Role::secondaryText);
    m_readyFiles->setObjectName(QStringLiteral("readyFilesLabel"));
    m_readyFiles->setWordWrap(true);
    middle->addWidget(m_readyFiles);
    m_note = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_note->setObjectName(QStringLiteral("installNoteLabel"));
    m_note->setWordWrap(true);
    middle->addWidget(m_note);
    middle->addStretch(1);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_convertNow = new QPushButton(this);
    m_convertNow->setObjectName(QStringLiteral("convertNowButton"));
    m_install = new PrimaryButton(false, this);
    m_install->setObjectName(QStringLiteral("installButton"));
    m_install->setMinimumWidth(150);
    m_install->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_convertNow);
    buttons->addWidget(m_install);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_convertNow, &QPushButton::clicked, this, &EnginePromptSheet::convertNow);
    // Install passes the prompt as it stood when the sheet opened, not the statuses refresh last
    // read.
    connect(m_install, &QPushButton::clicked, this, [this] { this->model()->installAndConvert(m_prompt); });
    // Install is the default button, so Return starts the install.
    setDefaultButton(m_install);
    // Every label above starts empty; this fills them and builds the rows before the sheet is
    // shown.
    refreshNow();
}

QList<ToolStatus> EnginePromptSheet::tools() const
{
    // IDs the model has no status for are skipped, so the rows, names and counts can be fewer than
    // the prompt's IDs.
    QList<ToolStatus> found;
    for (const QString &id : m_prompt.toolIDs)
        if (const std::optional<ToolStatus> status = model()->status(id))
            found.append(*status);
    return found;
}

void EnginePromptSheet::convertNow()
{
    // The sheet is closed through the model's active-sheet state rather than reject(), then the
    // conversion is started.
    model()->setActiveSheet(std::nullopt);
    model()->convert(true);
}

void EnginePromptSheet::refresh()
{
    const QList<ToolStatus> engines = tools();
    QStringList engineNames;
    bool anyBroken = false;
    QStringList keys;
    for (const ToolStatus &status : engines) {
        engineNames.append(status.tool.name);
        anyBroken = anyBroken || ToolState::isBroken(status);
        // Each key is the ID plus, when broken, "!" and the problem, e.g. "x!fails"; comparing the
        // lists catches a change of engines, of their order, of broken state or of the problem
        // text.
        keys.append(status.tool.id + (ToolState::isBroken(status) ? QStringLiteral("!") + *status.problem : QString()));
    }

    m_symbol->setSymbol(anyBroken ? QStringLiteral("wrench.and.screwdriver.fill") : QStringLiteral("shippingbox.fill"));
    m_headline->setText(headline(engineNames, anyBroken));
    m_description->setText(description(engineNames, m_prompt.purpose));
    // Unchanged keys keep the same row widgets; qDeleteAll deletes the old rows, which also takes
    // them out of the layout.
    if (keys != m_rowKeys) {
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const ToolStatus &status : engines) {
            QWidget *row = engineRow(status, this);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
        m_rowKeys = keys;
    }

    // Convert Now shows only when some but not all files are ready: 3 of 5 shows "Convert 3 Now",
    // while 0 of 5 or 5 of 5 hides it and the ready-files line.
    const bool someReady = m_prompt.readyCount >= 1 && m_prompt.readyCount < m_prompt.totalCount;
    m_readyFiles->setVisible(someReady);
    m_readyFiles->setText(QStringLiteral("%1 of the %2 files can be converted now without it.")
                              .arg(m_prompt.readyCount)
                              .arg(m_prompt.totalCount));
    m_convertNow->setVisible(someReady);
    m_convertNow->setText(QStringLiteral("Convert %1 Now").arg(m_prompt.readyCount));
    m_convertNow->setAccessibleName(m_convertNow->text());
    // The note follows the model's current package-manager path, so it changes on the next refresh
    // once one is found.
    m_note->setText(installNote(model()->homebrewPath().has_value(), engines));
    m_install->setText(anyBroken ? QStringLiteral("Repair and Convert") : QStringLiteral("Install and Convert"));
    m_install->setAccessibleName(m_install->text());
    // Disabled while the model is installing engines, so a second install cannot be started from
    // this sheet.
    m_install->setEnabled(!model()->isInstallingEngines());
}
