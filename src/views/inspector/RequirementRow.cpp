/*
 * Builds the row for one tool a route needs. The static present() turns the requirement and the
 * tool's optional status into a symbol, a colour, a title and a detail, so those texts can be
 * worked out without making a widget. The constructor calls present() once and uses its title and
 * detail both for the labels and for the accessible name and description.
 */
#include "views/inspector/RequirementRow.h"

#include "views/kit/SymbolView.h"
#include "views/kit/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

RequirementRow::Presentation RequirementRow::present(const ConversionToolRequirement &requirement,
                                                     const std::optional<ToolStatus> &status)
{
    Presentation p;
    p.title = requirement.tool.name;
    if (requirement.tool.isSystemTool)
        p.title += QStringLiteral(" (built into macOS)");
    // The three states are checked in order. No status, or no resolved path, counts as not
    // installed, even when a problem is recorded. A resolved path with a problem means installed
    // but broken. Anything else is working, and the detail is just the reason.
    if (!status || !status->resolvedPath) {
        p.symbol = QStringLiteral("shippingbox");
        p.color = Theme::Role::orange;
        p.detail = QStringLiteral("Not installed. ") + requirement.reason;
    } else if (status->problem) {
        p.symbol = QStringLiteral("wrench.and.screwdriver.fill");
        p.color = Theme::Role::orange;
        p.detail = QStringLiteral("Installed but does not start: ") + *status->problem;
    } else {
        p.symbol = QStringLiteral("checkmark.circle.fill");
        p.color = Theme::Role::green;
        p.detail = requirement.reason;
    }
    return p;
}

RequirementRow::RequirementRow(const ConversionToolRequirement &requirement, const std::optional<ToolStatus> &status,
                               QWidget *parent)
    : QWidget(parent)
{
    const Presentation p = present(requirement, status);
    // The tool id goes into the object name, so each row can be found by its tool.
    setObjectName(QStringLiteral("requirement-") + requirement.tool.id);
    setAccessibleName(p.title);
    setAccessibleDescription(p.detail);

    auto *symbol = new SymbolView(p.symbol, p.color, 13);
    symbol->setBoxWidth(16);
    symbol->setObjectName(QStringLiteral("requirementSymbol"));
    auto *title = new TextLabel(p.title, Theme::TextStyle::caption);
    title->setTextStyle(Theme::TextStyle::caption, QFont::DemiBold);
    title->setObjectName(QStringLiteral("requirementTitle"));
    auto *detail = new TextLabel(p.detail, Theme::TextStyle::caption2, Theme::Role::secondaryText);
    detail->setObjectName(QStringLiteral("requirementDetail"));
    detail->setWordWrap(true);
    // Caps the wrapped detail at two lines of its own font. Longer text is clipped instead of
    // making the row taller.
    detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 2 + 1);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title);
    texts->addWidget(detail);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the symbol level with the title when the detail wraps onto a second
    // line.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
}
