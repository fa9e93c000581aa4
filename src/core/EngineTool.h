#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What Velmora knows about a command-line tool it can run: how to name,
// install, repair and test it. System tools come with the machine (or are our
// own stand-ins); the others are engines the user installs.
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
    // The status the tool ends with when it answers the health arguments
    // with its usage (msgconvert's --help ends with 1): a start is healthy
    // when it ends with 0, or with this status having printed that usage.
    std::optional<int> healthUsageStatus;

    bool operator==(const EngineTool &) const = default;

    // Every known tool, in the order the tool list shows them.
    static const QList<EngineTool> &definitions();
    static const QHash<QString, EngineTool> &byID();
    static const QSet<QString> &systemToolIDs();
    // The record of `id`, or a neutral record named after it. Never fails.
    static EngineTool lookup(const QString &id);
};

// The outcome of checking one tool: where it was found and what is wrong.
struct ToolStatus {
    EngineTool tool;
    std::optional<QString> resolvedPath;
    std::optional<QString> problem;

    const QString &id() const { return tool.id; }
    bool operator==(const ToolStatus &) const = default;
};

// A tool a conversion needs, with its record for the setup screens.
struct ConversionToolRequirement {
    EngineTool tool;
    QString reason;

    QString id() const { return tool.id + QLatin1Char('-') + reason; }
    bool operator==(const ConversionToolRequirement &) const = default;
};

// A hop that no tool here can perform.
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
