/*
 * Builds a row for one installable engine. The row holds a state symbol, the name with a coloured
 * state tag, the purpose, a selectable problem line, and a one-line licence and path. A column on
 * the right holds install, copy and website buttons. refresh caches the ToolStatus in m_status,
 * and the button handlers pass that cached status to the model, so a click acts on the status from
 * the last refresh. state and installTitle are pure functions that choose the symbol, tag and
 * button text.
 */
#include "views/sheets/EngineSetupRow.h"

#include "app/ConverterViewModel.h"
#include "views/kit/ElidedLabel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/shared/PrimaryButton.h"
#include "views/sheets/ToolState.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One minimum width is shared by the install button and both small buttons, so the button column
// has a common width.
constexpr int buttonWidth = 84;

// Creates a button in the callout font whose accessible name is its title and whose 13-px icon is
// tinted in the primary text colour.
QPushButton *smallButton(const QString &title, const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setFont(Theme::font(Theme::TextStyle::callout));
    button->setMinimumWidth(buttonWidth);
    ThemedIcon::attach(button, symbol, Theme::Role::primaryText, 13);
    return button;
}

} // namespace

EngineSetupRow::EngineSetupRow(ConverterViewModel *model, const QString &toolID, QWidget *parent)
    : QWidget(parent), m_model(model), m_toolID(toolID)
{
    setObjectName(QStringLiteral("engineRow-") + toolID);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);

    // The row shows the not-installed symbol until the first refresh replaces it.
    m_symbol = new SymbolView(QStringLiteral("shippingbox"), Theme::Role::orange, 18, this);
    m_symbol->setBoxWidth(24);
    m_symbol->setObjectName(QStringLiteral("stateSymbol"));
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    m_name = new TextLabel(Theme::TextStyle::headline);
    m_name->setObjectName(QStringLiteral("nameLabel"));
    m_tag = new TextLabel(Theme::TextStyle::caption);
    m_tag->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    m_tag->setObjectName(QStringLiteral("stateTag"));
    title->addWidget(m_name);
    title->addWidget(m_tag);
    title->addStretch();
    text->addLayout(title);
    m_purpose = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_purpose->setWordWrap(true);
    m_purpose->setObjectName(QStringLiteral("purposeLabel"));
    text->addWidget(m_purpose);
    m_problem = new TextLabel(Theme::TextStyle::caption, Theme::Role::secondaryText);
    m_problem->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    // Mouse selection lets the user select and copy the problem text.
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(m_problem);
    m_license = new ElidedLabel;
    m_license->setObjectName(QStringLiteral("licenseLabel"));
    m_license->setTextFont(Theme::font(Theme::TextStyle::caption2));
    m_license->setColorRole(Theme::Role::tertiaryText);
    m_license->setMaximumLines(1);
    text->addWidget(m_license);
    text->addStretch();
    row->addLayout(text, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    // false selects the small PrimaryButton size.
    m_install = new PrimaryButton(false, this);
    m_install->setObjectName(QStringLiteral("installButton"));
    m_install->setMinimumWidth(buttonWidth);
    m_install->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_copy = smallButton(QStringLiteral("Copy"), QStringLiteral("doc.on.clipboard"), QStringLiteral("copyButton"), this);
    m_website = smallButton(QStringLiteral("Website"), QStringLiteral("safari"), QStringLiteral("websiteButton"), this);
    buttons->addWidget(m_install);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_website);
    buttons->addStretch();
    row->addLayout(buttons);

    // Installs only this tool, as a one-element list built from the cached status.
    connect(m_install, &QPushButton::clicked, this, [this] { m_model->installEngines({m_status}); });
    connect(m_copy, &QPushButton::clicked, this, [this] { m_model->copyInstallCommand(m_status); });
    connect(m_website, &QPushButton::clicked, this, [this] { m_model->openWebsite(m_status.tool); });
}

EngineSetupRow::State EngineSetupRow::state(const ToolStatus &status)
{
    // Missing is tested before broken, so a status that counts as both shows "Not installed" with
    // the box symbol.
    if (ToolState::isMissing(status))
        return {QStringLiteral("shippingbox"), Theme::Role::orange, QStringLiteral("Not installed")};
    if (ToolState::isBroken(status))
        return {QStringLiteral("wrench.and.screwdriver.fill"), Theme::Role::orange, QStringLiteral("Needs repair")};
    return {QStringLiteral("checkmark.circle.fill"), Theme::Role::green, QStringLiteral("Installed")};
}

QString EngineSetupRow::installTitle(const ToolStatus &status, bool beingInstalled)
{
    // While the tool is being installed, the title is "Working" whatever its state. Otherwise it
    // is "Repair" for a broken tool and "Install" for any other.
    if (beingInstalled)
        return QStringLiteral("Working");
    return ToolState::isBroken(status) ? QStringLiteral("Repair") : QStringLiteral("Install");
}

void EngineSetupRow::refresh(const ToolStatus &status)
{
    m_status = status;
    const State shown = state(status);
    m_symbol->setSymbol(shown.symbol);
    m_symbol->setColorRole(shown.color);
    m_name->setText(status.tool.name);
    m_tag->setText(shown.tag);
    m_tag->setColorRole(shown.color);
    m_purpose->setText(status.tool.purpose);
    // The problem text is written only for a broken tool. Otherwise the label is hidden and keeps
    // whatever text it held before.
    m_problem->setVisible(ToolState::isBroken(status));
    if (ToolState::isBroken(status))
        m_problem->setText(QStringLiteral("Does not start: ") + *status.problem + QStringLiteral(". Repair reinstalls it."));
    // Shows the licence name, followed by a comma and the resolved path when one exists.
    QString license = status.tool.licenseName;
    if (status.resolvedPath)
        license += QStringLiteral(", ") + *status.resolvedPath;
    m_license->setText(license);
    setAccessibleName(status.tool.name + QStringLiteral(", ") + shown.tag);

    const bool actionable = ToolState::isActionable(status);
    const bool broken = ToolState::isBroken(status);
    // Install and Copy appear only for actionable tools. The website button depends only on a
    // website URL being set.
    m_install->setVisible(actionable);
    m_copy->setVisible(actionable);
    // The title becomes "Working" while this tool's id is in the model's set of installing tools.
    m_install->setText(installTitle(status, m_model->installingToolIDs().contains(status.tool.id)));
    m_install->setAccessibleName(m_install->text() + QLatin1Char(' ') + status.tool.name);
    m_install->setSymbol(broken ? QStringLiteral("wrench.and.screwdriver") : QStringLiteral("arrow.down.circle"));
    // The button is disabled whenever the model reports any install in progress, including an
    // install of another tool.
    m_install->setEnabled(!m_model->isInstallingEngines());
    m_website->setVisible(!status.tool.websiteURL.isEmpty());
}
