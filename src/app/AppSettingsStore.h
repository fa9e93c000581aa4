#pragma once

#include "app/AppSettings.h"
#include "core/EngineTool.h"
#include "core/StepContext.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

// Reads and writes the preferences and the "welcomeShown" flag in the
// application's settings (organisation and application "Velmora", INI format
// under the XDG configuration folder). Keys: "outputLocationPreference",
// "defaultOutputDirectoryPath", "enginePathOverrides", "welcomeShown", and
// the last engine scan's findings under "lastEngineScan".
class AppSettingsStore {
public:
    // The standard location.
    AppSettingsStore() = default;
    // An INI file of its own (for tests and tools).
    explicit AppSettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

    // Reads the three keys; a value of the wrong kind reads as its default,
    // and an override that is not a non-blank text is dropped alone.
    AppSettings load() const;
    // Writes all three keys; false when the file could not be written.
    bool save(const AppSettings &settings) const;
    // Removes the three keys, nothing else.
    void reset() const;

    // Whether the user has answered the welcome sheet.
    bool welcomeShown() const;
    void setWelcomeShown(bool shown) const;

    // The statuses the last engine scan found, kept so that the next launch
    // shows the engines' readiness at once while it checks them again. None
    // when no scan was kept, when it was made with other engine paths than
    // `overrides`, or when the known tools have changed since.
    std::optional<QList<ToolStatus>> lastToolStatuses(const ToolPaths &overrides) const;
    void setLastToolStatuses(const QList<ToolStatus> &statuses, const ToolPaths &overrides) const;

private:
    std::unique_ptr<QSettings> open() const;

    QString m_filePath;
};
