/*
 * Locates conversions.json, reads it, decodes it and then rejects catalogs with repeated
 * conversion ids. Both load overloads first search for a path with bundledResourceURL and fall
 * back to the resource bundle's own lookup. loadFrom then opens that path and hands the bytes to
 * decoded. The candidate order in bundledResourceURL decides which copy wins when several exist.
 * Failures are thrown rather than returned, so a caller gets either a whole catalog or an
 * exception.
 */
#include "core/catalog/CatalogStore.h"

#include "core/Errors.h"
#include "core/catalog/CatalogDecoder.h"
#include "core/catalog/CatalogError.h"
#include "core/catalog/ResourceBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace CatalogStore {

namespace {

ConversionCatalog loadFrom(const std::optional<QString> &found, const std::optional<ResourceBundle> &module)
{
    // The searched path wins. The bundle's own url is asked for only when the search found
    // nothing, and a missing bundle or url ends in missingResource.
    std::optional<QString> path = found;
    if (!path && module)
        path = module->url(QStringLiteral("conversions"), QStringLiteral("json"));
    if (!path)
        throw CatalogError::missingResource();
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("The file “%1” couldn’t be opened: %2")
                                .arg(QFileInfo(*path).fileName(), file.errorString()));
    const QByteArray data = file.readAll();
    // readAll reports no failure by itself, so the device error is checked to keep a partly read
    // file from being decoded.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("The file “%1” couldn’t be read: %2")
                                .arg(QFileInfo(*path).fileName(), file.errorString()));
    return decoded(data);
}

// The bundle's answer for a resource, none when the folder is no bundle.
std::optional<QString> resourceInBundle(const QString &folder, const QString &name, const QString &extension)
{
    const std::optional<ResourceBundle> bundle = ResourceBundle::open(folder);
    return bundle ? bundle->url(name, extension) : std::nullopt;
}

} // namespace

ConversionCatalog load()
{
    return loadFrom(bundledResourceURL(QStringLiteral("conversions"), QStringLiteral("json")), ResourceBundle::module());
}

ConversionCatalog load(const ResourceLocations &locations)
{
    return loadFrom(bundledResourceURL(QStringLiteral("conversions"), QStringLiteral("json"), locations),
                    ResourceBundle::locate(locations));
}

ConversionCatalog decoded(const QByteArray &data)
{
    ConversionCatalog catalog = CatalogDecoder::decode(data);
    QSet<QString> seen;
    seen.reserve(catalog.conversions.size());
    QStringList repeats;
    // Every sighting after the first is recorded, so an id that appears three times is listed
    // twice. For example, ids a, b, a, a give repeats [a, a].
    for (const Conversion &conversion : std::as_const(catalog.conversions)) {
        if (seen.contains(conversion.id))
            repeats.append(conversion.id);
        else
            seen.insert(conversion.id);
    }
    if (!repeats.isEmpty())
        throw CatalogError::duplicateIDs(repeats.mid(0, 5));
    return catalog;
}

std::optional<QString> bundledResourceURL(const QString &name, const QString &extension)
{
    return bundledResourceURL(name, extension, ResourceLocations::standard());
}

std::optional<QString> bundledResourceURL(const QString &name, const QString &extension,
                                          const ResourceLocations &locations)
{
    const QString fileName = name + QLatin1Char('.') + extension;
    const QString bundleName = QString::fromLatin1(resourceBundleName);

    // The bundle inside the resources folder (when one is known) is listed before the one inside
    // the main bundle folder.
    QList<QString> bundleFolders;
    if (locations.mainResourcesFolder)
        bundleFolders.append(*locations.mainResourcesFolder + QLatin1Char('/') + bundleName);
    bundleFolders.append(locations.mainBundleFolder + QLatin1Char('/') + bundleName);

    QList<std::optional<QString>> candidates;
    if (locations.mainResourcesFolder) {
        // The main bundle's own answer for the resource, then the plain path
        // in its resources folder (the same place on this platform).
        candidates.append(resourceInBundle(*locations.mainResourcesFolder, name, extension));
        candidates.append(*locations.mainResourcesFolder + QLatin1Char('/') + fileName);
    }
    for (const QString &folder : std::as_const(bundleFolders)) {
        candidates.append(resourceInBundle(folder, name, extension));
        candidates.append(folder + QLatin1Char('/') + fileName);
        candidates.append(folder + QStringLiteral("/Contents/Resources/") + fileName);
    }
    // The first existing candidate in list order wins. With a resources folder, the order is its
    // bundle lookup and its plain file, then for each bundle folder its bundle lookup, its plain
    // file and its Contents/Resources file.
    for (const std::optional<QString> &candidate : std::as_const(candidates))
        if (candidate && QFileInfo::exists(*candidate))
            return candidate;
    return std::nullopt;
}

} // namespace CatalogStore
