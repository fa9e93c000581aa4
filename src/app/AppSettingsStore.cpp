#include "app/AppSettingsStore.h"

#include <QSettings>
#include <QVariantMap>

namespace {

const QString kPreference = QStringLiteral("outputLocationPreference");
const QString kDefaultFolder = QStringLiteral("defaultOutputDirectoryPath");
const QString kOverrides = QStringLiteral("enginePathOverrides");
const QString kWelcomeShown = QStringLiteral("welcomeShown");

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

std::unique_ptr<QSettings> AppSettingsStore::open() const
{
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
    return store->contains(kWelcomeShown) && store->value(kWelcomeShown).toBool();
}

void AppSettingsStore::setWelcomeShown(bool shown) const
{
    const auto store = open();
    store->setValue(kWelcomeShown, shown);
    store->sync();
}
