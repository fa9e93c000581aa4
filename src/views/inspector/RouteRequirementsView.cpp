/*
 * Shows what the selected route needs. refresh() assesses the selected conversion against the
 * installed tool ids and picks one of three contents. It rebuilds the rows only when the content,
 * the assessment or the per-requirement statuses have changed, and then shows or hides the install
 * row. The static helpers take the model as an argument, so they work without a view. refresh()
 * stores m_statuses before it calls rebuild(), which reads the statuses by index.
 */
#include "views/inspector/RouteRequirementsView.h"

#include "app/ConverterViewModel.h"
#include "views/inspector/RequirementRow.h"
#include "views/kit/Mnemonic.h"
#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"
#include "views/kit/ThemedIcon.h"
#include "views/shared/PrimaryButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A tool counts as working when it has a status, a resolved path and no problem. A missing status
// counts as not working.
bool isWorking(const std::optional<ToolStatus> &status)
{
    return status && status->resolvedPath && !status->problem;
}

// A tool can be acted on when it is not found and has an install command, or when it is found but
// broken and has a repair command. A working tool, or a tool with no status, gives false.
bool isActionable(const std::optional<ToolStatus> &status)
{
    if (!status)
        return false;
    if (!status->resolvedPath)
        return status->tool.installCommand.has_value();
    return status->problem && status->tool.repairCommand.has_value();
}

// Makes the symbol-and-text row used for the unsupported and system-alone contents. The widget is
// returned without a parent, and the layout takes it over once rebuild() adds it to m_rows.
QWidget *labelRow(const QString &symbol, const QString &text, const QString &name, bool semibold)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    row->setAccessibleName(text);
    auto *label = new TextLabel(text, Theme::TextStyle::caption, Theme::Role::secondaryText);
    if (semibold)
        label->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    label->setWordWrap(true);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(symbol, Theme::Role::secondaryText, 12), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

RouteRequirementsView::RouteRequirementsView(ConverterViewModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_rows(new QVBoxLayout),
      m_installRow(new QWidget),
      m_install(new PrimaryButton(false)),
      m_copy(new QPushButton)
{
    setObjectName(QStringLiteral("routeRequirements"));
    setAccessibleName(QStringLiteral("Route requirements"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);

    m_install->setObjectName(QStringLiteral("installMissingButton"));
    m_install->setSymbol(QStringLiteral("arrow.down.circle"));
    // Both buttons hand their clicks to the model through m_model, so the model must outlive this
    // view.
    connect(m_install, &QPushButton::clicked, this, [this] { m_model->installMissingForSelection(); });
    m_copy->setObjectName(QStringLiteral("copyInstallCommandButton"));
    m_copy->setToolTip(QStringLiteral("Copy the Terminal command"));
    m_copy->setAccessibleName(QStringLiteral("Copy the Terminal command"));
    ThemedIcon::attach(m_copy, QStringLiteral("doc.on.clipboard"), Theme::Role::primaryText, 13);
    connect(m_copy, &QPushButton::clicked, this, [this] { m_model->copyMissingInstallCommands(); });
    auto *installLayout = new QHBoxLayout(m_installRow);
    installLayout->setContentsMargins(0, 2, 0, 0);
    installLayout->setSpacing(6);
    installLayout->addWidget(m_install);
    installLayout->addWidget(m_copy);
    installLayout->addStretch(1);
    m_installRow->setObjectName(QStringLiteral("installRow"));
    // The install row stays hidden until refresh() finds something it can install or repair.
    m_installRow->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(m_rows);
    layout->addWidget(m_installRow);
}

RouteRequirementsView::Content RouteRequirementsView::contentFor(const ConversionSupportAssessment &assessment,
                                                                 const ConverterViewModel &model)
{
    // Unsupported hops come first. A route with a hop nothing can perform shows only those hops,
    // even if every tool is present.
    if (!assessment.unsupportedSteps.isEmpty())
        return Content::unsupported;
    // For example, a route that needs only one working system tool gives systemAlone. The same
    // route with that system tool missing gives requirements, and so does any route that needs a
    // tool that is not a system tool.
    for (const ConversionToolRequirement &requirement : assessment.requirements)
        if (!requirement.tool.isSystemTool || !isWorking(model.status(requirement.tool.id)))
            return Content::requirements;
    return Content::systemAlone;
}

QString RouteRequirementsView::installTitle(const QList<ConversionToolRequirement> &missing,
                                            const ConverterViewModel &model)
{
    // If any missing requirement is found but broken, the title becomes "Repair Engine", even when
    // the others are simply not installed.
    for (const ConversionToolRequirement &requirement : missing) {
        const std::optional<ToolStatus> status = model.status(requirement.tool.id);
        if (status && status->resolvedPath && status->problem)
            return QStringLiteral("Repair Engine");
    }
    // Otherwise, one missing tool gives "Install " plus its name, and three give "Install 3
    // Engines". refresh() calls this only with a list that is not empty.
    if (missing.size() == 1)
        return QStringLiteral("Install ") + missing.first().tool.name;
    return QStringLiteral("Install ") + QString::number(missing.size()) + QStringLiteral(" Engines");
}

bool RouteRequirementsView::canInstallAny(const QList<ConversionToolRequirement> &missing,
                                          const ConverterViewModel &model)
{
    // Stops at the first requirement that can be acted on. An empty list gives false.
    for (const ConversionToolRequirement &requirement : missing)
        if (isActionable(model.status(requirement.tool.id)))
            return true;
    return false;
}

void RouteRequirementsView::refresh()
{
    const std::optional<Conversion> selected = m_model->selectedConversion();
    // With nothing selected, the assessment stays default-constructed and goes through the same
    // steps below.
    ConversionSupportAssessment assessment;
    if (selected)
        assessment = ConversionEngine::supportAssessment(*selected, m_model->installedToolIDs());
    const Content content = contentFor(assessment, *m_model);
    // The statuses are collected in requirement order, so rebuild() can pair each row with its
    // status by index.
    QList<std::optional<ToolStatus>> statuses;
    for (const ConversionToolRequirement &requirement : assessment.requirements)
        statuses.append(m_model->status(requirement.tool.id));
    // The current rows and their widgets are kept unless something they were built from has
    // changed.
    if (content != m_content || !(assessment == m_assessment) || statuses != m_statuses) {
        m_content = content;
        m_assessment = assessment;
        m_statuses = statuses;
        rebuild(content, assessment);
    }

    // The model is asked for missing tools only for the requirements content. For the other
    // contents the list stays empty, so the install row hides.
    const QList<ConversionToolRequirement> missing =
        content == Content::requirements ? m_model->missingSelectedToolRequirements() : QList<ConversionToolRequirement>();
    const bool showInstall = !missing.isEmpty() && canInstallAny(missing, *m_model);
    m_installRow->setVisible(showInstall);
    if (showInstall) {
        const QString title = installTitle(missing, *m_model);
        // The button text goes through escapedMnemonic, while the accessible name keeps the plain
        // title.
        m_install->setText(escapedMnemonic(title));
        m_install->setAccessibleName(title);
        // While engines are installing, the button stays visible but is disabled.
        m_install->setEnabled(!m_model->isInstallingEngines());
    }
}

void RouteRequirementsView::rebuild(Content content, const ConversionSupportAssessment &assessment)
{
    // Empties m_rows, deleting each item's widget and then the layout item itself. Deleting the
    // null widget of an item that holds no widget does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (content) {
    case Content::unsupported: {
        m_rows->addWidget(labelRow(QStringLiteral("nosign"), QStringLiteral("Velmora cannot run this route"),
                                   QStringLiteral("cannotRunLabel"), true));
        // Each hop's formats are shown in capitals. For example, source "heic" and target "pdf"
        // give "No converter for HEIC -> PDF".
        for (const UnsupportedConversionStep &step : assessment.unsupportedSteps) {
            auto *line = new TextLabel(QStringLiteral("No converter for ") + step.source.toUpper() +
                                           QStringLiteral(" -> ") + step.target.toUpper(),
                                       Theme::TextStyle::caption2, Theme::Role::secondaryText);
            line->setObjectName(QStringLiteral("unsupportedStep"));
            m_rows->addWidget(line);
        }
        break;
    }
    case Content::requirements:
        // value(i) gives an empty optional when i is out of range. refresh() fills m_statuses with
        // one entry per requirement before it calls this.
        for (int i = 0; i < assessment.requirements.size(); ++i)
            m_rows->addWidget(new RequirementRow(assessment.requirements.at(i), m_statuses.value(i)));
        break;
    case Content::systemAlone:
        m_rows->addWidget(labelRow(QStringLiteral("apple.logo"),
                                   QStringLiteral("Runs with macOS alone, nothing to install"),
                                   QStringLiteral("systemAloneLabel"), false));
        break;
    }
}
