#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// One known command-line tool: an engine installed separately, or a system tool.
struct EngineTool {
    QString id;
    QString name;
    QString purpose;
    std::optional<QString> installCommand;
    std::optional<QString> repairCommand;
    QString websiteURL;
    QString licenseName;
    QString distributionNote;
    bool isSystemTool = false;
    std::optional<QStringList> healthArguments;

    bool operator==(const EngineTool &) const = default;

    // The 13 known tools, in registry order (ffmpeg first, tar last).
    static const QList<EngineTool> &definitions();
    static const QHash<QString, EngineTool> &byID();
    static const QSet<QString> &systemToolIDs();
    // The record of `id`, or a neutral record named after it. Never fails.
    static EngineTool lookup(const QString &id);
};

// What the tool checks found for one tool.
struct ToolStatus {
    EngineTool tool;
    std::optional<QString> resolvedPath;
    std::optional<QString> problem;

    const QString &id() const { return tool.id; }
    bool operator==(const ToolStatus &) const = default;
};

// One tool a conversion's route needs, as shown to the user.
struct ConversionToolRequirement {
    EngineTool tool;
    QString reason;

    QString id() const { return tool.id + QLatin1Char('-') + reason; }
    bool operator==(const ConversionToolRequirement &) const = default;
};

// One hop of a route that nothing can perform.
struct UnsupportedConversionStep {
    QString source;
    QString target;

    QString id() const { return source + QLatin1Char('-') + target; }
    bool operator==(const UnsupportedConversionStep &) const = default;
};

size_t qHash(const EngineTool &tool, size_t seed = 0);
size_t qHash(const ToolStatus &status, size_t seed = 0);
size_t qHash(const ConversionToolRequirement &requirement, size_t seed = 0);
size_t qHash(const UnsupportedConversionStep &step, size_t seed = 0);
