#pragma once

#include "core/EngineTool.h"
#include "core/SupportAssessment.h"

#include <QList>
#include <QWidget>
#include <optional>

class ConverterViewModel;
class PrimaryButton;
class QPushButton;
class QVBoxLayout;
class TextLabel;
class SymbolView;

// What the selected route needs on this computer: the hops nothing can
// perform, or one row per tool with an install (or repair) button for the
// missing ones, or a note that the system alone runs it.
class RouteRequirementsView final : public QWidget {
    Q_OBJECT
public:
    explicit RouteRequirementsView(ConverterViewModel *model, QWidget *parent = nullptr);

    void refresh();

    enum class Content { unsupported, requirements, systemAlone };
    // Which of the three contents an assessment shows. The tool rows show
    // whenever a tool that is not a system tool is needed, and also whenever
    // any needed tool is not working, so a missing system tool is never
    // hidden behind "nothing to install".
    static Content contentFor(const ConversionSupportAssessment &assessment, const ConverterViewModel &model);
    static QString installTitle(const QList<ConversionToolRequirement> &missing, const ConverterViewModel &model);
    // Whether the install and copy buttons have anything to act on.
    static bool canInstallAny(const QList<ConversionToolRequirement> &missing, const ConverterViewModel &model);

private:
    void rebuild(Content content, const ConversionSupportAssessment &assessment);

    ConverterViewModel *m_model;
    QVBoxLayout *m_rows;
    QWidget *m_installRow;
    PrimaryButton *m_install;
    QPushButton *m_copy;
    // What the rows were built from, to rebuild them only when it changes.
    std::optional<Content> m_content;
    ConversionSupportAssessment m_assessment;
    QList<std::optional<ToolStatus>> m_statuses;
};
