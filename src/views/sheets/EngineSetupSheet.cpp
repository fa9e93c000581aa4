/*
 * Builds the engine setup sheet and keeps it in step with the model. The constructor lays out a
 * header with Rescan and Done, a hidden confinement notice, the bulk install and copy buttons
 * beside the Homebrew status, a progress card and a scrolling list, then wires each button to a
 * model action. Each refresh, run through ModelSheet after the model changes, splits the tool
 * statuses into installable engines and system tools and sets the buttons and notices. It then
 * updates one EngineSetupRow per installable engine and one BuiltInToolCell per system tool,
 * rebuilding rows only when the engines' ids or order change and growing or shrinking the cells to
 * the count.
 */
#include "views/sheets/EngineSetupSheet.h"

#include "app/ConverterViewModel.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/shared/PrimaryButton.h"
#include "views/sheets/BuiltInToolCell.h"
#include "views/sheets/EngineSetupRow.h"
#include "views/sheets/HomebrewStatus.h"
#include "views/sheets/InstallProgressCard.h"
#include "views/sheets/PermissionNote.h"
#include "views/sheets/SheetScrollArea.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Picks the title from the two counts alone: no broken tool gives the install wording, and only
// broken tools among the actionable ones gives "Repair". For example, 0 broken and 3 actionable
// give "Install All Missing", 2 and 2 give "Repair", and 2 broken among 5 actionable give "Install
// and Repair All". With 0 and 0 the title is still "Install All Missing", and refresh then
// disables the button.
QString EngineSetupSheet::bulkTitle(int brokenToolCount, int actionableCount)
{
    if (brokenToolCount == 0)
        return QStringLiteral("Install All Missing");
    if (actionableCount == brokenToolCount)
        return QStringLiteral("Repair");
    return QStringLiteral("Install and Repair All");
}

// The height of 680 is fixed, so ModelSheet does not fit the sheet to its content, and the scroll
// area takes whatever height is left.
EngineSetupSheet::EngineSetupSheet(ConverterViewModel *model, QWidget *parent) : ModelSheet(model, 760, 680, parent)
{
    setObjectName(QStringLiteral("engineSetupSheet"));
    setWindowTitle(QStringLiteral("Engine Setup"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *subtitle = new TextLabel(
        QStringLiteral("macOS handles many formats by itself. These free, open-source engines add the rest. They are "
                       "installed with Homebrew and run on your Mac; files never leave it."),
        Theme::TextStyle::callout, Theme::Role::secondaryText);
    subtitle->setWordWrap(true);
    // Made before the header's Done button, so it comes first in the tab order.
    m_rescan = new QToolButton(this);
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    m_rescan->setAccessibleName(QStringLiteral("Rescan"));
    m_rescan->setToolTip(QStringLiteral("Rescan"));
    ThemedIcon::attach(m_rescan, QStringLiteral("arrow.clockwise"), Theme::Role::primaryText, 14);
    const Header header = makeHeader(QStringLiteral("Engine Setup"), subtitle);
    m_done = header.done;
    // Rescan sits between the titles and Done, centred on Done's height; the
    // pair keeps to the top of the header.
    header.layout->removeWidget(m_done);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_rescan, 0, Qt::AlignVCenter);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    header.layout->addSpacing(12);
    header.layout->addLayout(buttons);
    header.layout->setAlignment(buttons, Qt::AlignTop);
    layout->addLayout(header.layout);

    // Stays hidden until refresh finds a confinement notice in the model, and its text comes only
    // from that notice.
    m_confinement = new TextLabel(QString(), Theme::TextStyle::callout, Theme::Role::orange, this);
    m_confinement->setObjectName(QStringLiteral("confinementNotice"));
    m_confinement->setWordWrap(true);
    m_confinement->setVisible(false);
    layout->addWidget(m_confinement);

    auto *bulk = new QHBoxLayout;
    // The title and the enabled state are left to refresh, which derives both from the model's
    // counts.
    m_bulkInstall = new PrimaryButton(false, this);
    m_bulkInstall->setObjectName(QStringLiteral("bulkInstallButton"));
    m_bulkInstall->setSymbol(QStringLiteral("arrow.down.circle"));
    m_bulkInstall->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_copyCommands = new QPushButton(QStringLiteral("Copy Commands"), this);
    m_copyCommands->setObjectName(QStringLiteral("copyCommandsButton"));
    m_copyCommands->setAccessibleName(m_copyCommands->text());
    ThemedIcon::attach(m_copyCommands, QStringLiteral("doc.on.clipboard"));
    m_homebrew = new HomebrewStatus(model, this);
    bulk->addWidget(m_bulkInstall);
    bulk->addWidget(m_copyCommands);
    bulk->addStretch();
    bulk->addWidget(m_homebrew);
    layout->addLayout(bulk);

    m_progress = new InstallProgressCard(model, this);
    layout->addWidget(m_progress);

    auto *scroll = new SheetScrollArea(this);
    scroll->setObjectName(QStringLiteral("engineList"));
    auto *content = scroll->content();
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 12, 0);
    list->setSpacing(8);
    // Engine rows go into this inner layout, which sits above the "Built into macOS" heading, so
    // rows added later still land before the system tools.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    list->addLayout(m_rowsLayout);
    list->addSpacing(8);
    list->addWidget(new TextLabel(QStringLiteral("Built into macOS"), Theme::TextStyle::headline));
    // Two columns of equal stretch, because refresh puts cell n at row n / 2 and column n % 2.
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    list->addLayout(m_grid);
    list->addSpacing(8);
    list->addWidget(new PermissionNote(model, content));
    list->addStretch();
    layout->addWidget(scroll, 1);

    // Asks the model for a new scan, and refresh disables the button while the scan runs.
    connect(m_rescan, &QToolButton::clicked, this, [this] { this->model()->refreshTools(); });
    // Installs exactly the actionable list that refresh counts to set this button's title and
    // enabled state.
    connect(m_bulkInstall, &QPushButton::clicked, this,
            [this] { this->model()->installEngines(this->model()->actionableToolStatuses()); });
    connect(m_copyCommands, &QPushButton::clicked, this, [this] { this->model()->copyAllMissingInstallCommands(); });

    // Fills every control before the sheet is first shown, and showEvent refreshes once more on
    // show.
    setDefaultButton(m_done);
    refreshNow();
}

// Reads everything from the model on each call, so the method can run any number of times, and it
// assumes the model pointer is still set.
void EngineSetupSheet::refresh()
{
    ConverterViewModel *model = this->model();
    QList<ToolStatus> installable;
    QList<ToolStatus> builtIn;
    // Each status goes to one of the two lists and keeps its model order, and that order is what
    // the row check below compares.
    for (const ToolStatus &status : model->toolStatuses())
        (status.tool.isSystemTool ? builtIn : installable).append(status);

    m_rescan->setEnabled(!model->isScanningEngines());
    const int actionable = int(model->actionableToolStatuses().size());
    m_bulkInstall->setText(bulkTitle(model->brokenToolCount(), actionable));
    m_bulkInstall->setAccessibleName(m_bulkInstall->text());
    // Bulk install also waits for a running install to end, while copying the commands needs only
    // something actionable.
    m_bulkInstall->setEnabled(actionable > 0 && !model->isInstallingEngines());
    m_copyCommands->setEnabled(actionable > 0);
    m_homebrew->refresh();
    const std::optional<QString> notice = model->confinementNotice();
    m_confinement->setText(notice.value_or(QString()));
    // The label shows only when the model returns a notice, so an absent notice leaves no empty
    // space.
    m_confinement->setVisible(notice.has_value());
    // The card's values are read only while it is visible.
    m_progress->setVisible(model->showsInstallProgress());
    if (model->showsInstallProgress())
        m_progress->refresh();

    // Rows are made again only when the list of engines changes.
    bool sameRows = m_rows.size() == installable.size();
    // Compares the count, then each id in order, so the same engines in another order count as a
    // change and rebuild every row.
    for (qsizetype i = 0; sameRows && i < installable.size(); ++i)
        sameRows = m_rows.at(i)->toolID() == installable.at(i).tool.id;
    if (!sameRows) {
        // Deleting the rows also takes them out of the layout, and the new rows are made without a
        // parent until addWidget puts them under the list's content widget.
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const ToolStatus &status : std::as_const(installable)) {
            auto *row = new EngineSetupRow(model, status.tool.id);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // Every row gets its new status on every refresh, and index i lines up because the ids were
    // just matched or rebuilt.
    for (qsizetype i = 0; i < installable.size(); ++i)
        m_rows.at(i)->refresh(installable.at(i));

    // Cells are removed from the end, so the remaining cells keep their grid positions.
    while (m_cells.size() > builtIn.size())
        delete m_cells.takeLast();
    while (m_cells.size() < builtIn.size()) {
        auto *cell = new BuiltInToolCell;
        // For example, with three cells already placed, the fourth has index 3 and goes to row 1,
        // column 1.
        const int index = int(m_cells.size());
        m_grid->addWidget(cell, index / 2, index % 2);
        m_cells.append(cell);
    }
    for (qsizetype i = 0; i < builtIn.size(); ++i)
        m_cells.at(i)->refresh(builtIn.at(i));
}
