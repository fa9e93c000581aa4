#pragma once

#include "core/EngineTool.h"
#include "views/kit/Theme.h"

#include <QWidget>
#include <optional>

class SymbolView;
class TextLabel;

// One tool a route needs: its state symbol, its name and why it is needed or
// what is wrong with it.
class RequirementRow final : public QWidget {
    Q_OBJECT
public:
    RequirementRow(const ConversionToolRequirement &requirement, const std::optional<ToolStatus> &status,
                   QWidget *parent = nullptr);

    struct Presentation {
        QString symbol;
        Theme::Role color;
        QString title;
        QString detail;
    };
    static Presentation present(const ConversionToolRequirement &requirement, const std::optional<ToolStatus> &status);
};
