/*
 * Finds the folder named resourceBundleName and looks up files in it. locate tries the main
 * resources folder, the code's resources folder and the application's own folder in that order,
 * and keeps the first one that contains such a folder. module keeps the result of that search for
 * the rest of the process.
 */
#include "core/catalog/ResourceBundle.h"

#include <QFileInfo>

std::optional<ResourceBundle> ResourceBundle::open(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return ResourceBundle(folder);
}

const std::optional<ResourceBundle> &ResourceBundle::module()
{
    static const std::optional<ResourceBundle> bundle = locate(ResourceLocations::standard());
    return bundle;
}

std::optional<ResourceBundle> ResourceBundle::locate(const ResourceLocations &locations)
{
    const QString name = QString::fromLatin1(resourceBundleName);
    for (const std::optional<QString> &folder :
         {locations.mainResourcesFolder, locations.codeResourcesFolder, std::optional<QString>(locations.mainBundleFolder)}) {
        if (!folder)
            continue;
        if (auto bundle = open(*folder + QLatin1Char('/') + name))
            return bundle;
    }
    return std::nullopt;
}

std::optional<QString> ResourceBundle::url(const QString &name, const QString &extension) const
{
    const QString fileName = name + QLatin1Char('.') + extension;
    const QString nested = m_folder + QStringLiteral("/Contents/Resources");
    // The nested Contents/Resources layout is used whenever that folder exists. Otherwise files
    // are looked up in the bundle folder itself.
    const QString resources = QFileInfo(nested).isDir() ? nested : m_folder;
    const QString candidate = resources + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(candidate))
        return candidate;
    return std::nullopt;
}
