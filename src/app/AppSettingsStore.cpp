/*
 * Persists AppSettings, the welcome flag and a snapshot of the last engine scan through QSettings
 * in INI format. Each call opens a fresh QSettings and syncs after writing. Reads are defensive:
 * each value is type-checked, and one of the wrong kind falls back to the default instead of being
 * converted. The scan snapshot is stored beside the override paths it was made with.
 * lastToolStatuses returns it only when those paths and the set of known tools still match.
 */
#include "app/AppSettingsStore.h"

#include <QSettings>
#include <QVariantMap>

namespace {

const QString kPreference = QStringLiteral("outputLocationPreference");
const QString kDefaultFolder = QStringLiteral("defaultOutputDirectoryPath");
const QString kOverrides = QStringLiteral("enginePathOverrides");
const QString kWelcomeShown = QStringLiteral("welcomeShown");
const QString kScanOverrides = QStringLiteral("lastEngineScan/overrides");
const QString kScanTools = QStringLiteral("lastEngineScan/tools");
const QString kPath = QStringLiteral("path");
const QString kProblem = QStringLiteral("problem");

// Exact type test: a number or list stored under a key is not converted to text, so it reads as
// absent.
bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Converts the hash into the QVariantMap form QSettings stores, so saved and current overrides can
// be compared map to map.
QVariantMap pathMap(const ToolPaths &paths)
{
    QVariantMap map;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A missing key yields an invalid QVariant, which fails the text test and becomes nullopt.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!isText(value))
        return std::nullopt;
    return value.toString();
}

} // namespace

std::unique_ptr<QSettings> AppSettingsStore::open() const
{
    // An empty path selects the per-user standard location; any other path opens that file.
    if (m_filePath.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                                           QStringLiteral("Velmora"));
    return std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
}

AppSettings AppSettingsStore::load() const
{
    const auto settings = open();
    AppSettings loaded;

    const QVariant preference = settings->value(kPreference);
    // Any text other than the custom-folder value, an unknown one included, leaves the
    // source-folder default in place.
    if (isText(preference) && preference.toString() == rawValue(OutputLocationPreference::customFolder))
        loaded.outputLocationPreference = OutputLocationPreference::customFolder;

    const QVariant folder = settings->value(kDefaultFolder);
    if (isText(folder))
        loaded.defaultOutputDirectoryPath = folder.toString();

    // One unreadable entry must not cost the user every other override (the
    // next save would write the map back without them): only it is dropped.
    const QVariant overrides = settings->value(kOverrides);
    if (overrides.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = overrides.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isText(it.value()))
                continue;
            const QString path = it.value().toString();
            // Blank or whitespace-only paths are dropped, but a kept path is stored untrimmed.
            if (!path.trimmed().isEmpty())
                loaded.enginePathOverrides.insert(it.key(), path);
        }
    }
    return loaded;
}

bool AppSettingsStore::save(const AppSettings &settings) const
{
    const auto store = open();
    store->setValue(kPreference, rawValue(settings.outputLocationPreference));
    store->setValue(kDefaultFolder, settings.defaultOutputDirectoryPath);
    QVariantMap overrides;
    for (auto it = settings.enginePathOverrides.cbegin(); it != settings.enginePathOverrides.cend(); ++it)
        overrides.insert(it.key(), it.value());
    store->setValue(kOverrides, overrides);
    // sync flushes the file, so status reports a failed write to the caller now.
    store->sync();
    return store->status() == QSettings::NoError;
}

void AppSettingsStore::reset() const
{
    const auto store = open();
    store->remove(kPreference);
    store->remove(kDefaultFolder);
    store->remove(kOverrides);
    store->sync();
}

bool AppSettingsStore::welcomeShown() const
{
    const auto store = open();
    // An absent key reads as false, so a first launch counts as the welcome not yet shown.
    return store->contains(kWelcomeShown) && store->value(kWelcomeShown).toBool();
}

void AppSettingsStore::setWelcomeShown(bool shown) const
{
    const auto store = open();
    store->setValue(kWelcomeShown, shown);
    store->sync();
}

std::optional<QList<ToolStatus>> AppSettingsStore::lastToolStatuses(const ToolPaths &overrides) const
{
    const auto store = open();
    const QVariant keptOverrides = store->value(kScanOverrides);
    const QVariant keptTools = store->value(kScanTools);
    // A snapshot taken under other override paths may describe other executables, so it is
    // discarded.
    if (keptOverrides.typeId() != QMetaType::QVariantMap || keptTools.typeId() != QMetaType::QVariantMap
        || keptOverrides.toMap() != pathMap(overrides))
        return std::nullopt;
    const QVariantMap tools = keptTools.toMap();
    const QList<EngineTool> &known = EngineTool::definitions();
    // The count check and the per-tool lookup below together require exactly the known tools. A
    // tool added or removed since the save invalidates the whole snapshot.
    if (tools.size() != known.size())
        return std::nullopt;
    QList<ToolStatus> statuses;
    statuses.reserve(known.size());
    for (const EngineTool &tool : known) {
        const QVariant entry = tools.value(tool.id);
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap found = entry.toMap();
        // Entries follow the order of EngineTool::definitions, not the stored order. A missing
        // path or problem key reads as none.
        statuses.append(ToolStatus{tool, optionalText(found, kPath), optionalText(found, kProblem)});
    }
    return statuses;
}

void AppSettingsStore::setLastToolStatuses(const QList<ToolStatus> &statuses, const ToolPaths &overrides) const
{
    QVariantMap tools;
    for (const ToolStatus &status : statuses) {
        QVariantMap found;
        if (status.resolvedPath)
            found.insert(kPath, *status.resolvedPath);
        if (status.problem)
            found.insert(kProblem, *status.problem);
        // Keyed by tool id, so if two statuses share an id, only the last one's findings are kept.
        tools.insert(status.id(), found);
    }
    const auto store = open();
    // The overrides are stored beside the findings so that lastToolStatuses can reject the
    // snapshot once the paths change.
    store->setValue(kScanOverrides, pathMap(overrides));
    store->setValue(kScanTools, tools);
    store->sync();
}
