/*
 * Loads the legal notices text from the file found among the application's resources, then from
 * the one in the resource bundle, and otherwise returns a fixed message. The two load overloads
 * differ only in which locations they search.
 */
#include "core/catalog/LegalNoticeStore.h"

#include "core/catalog/CatalogStore.h"
#include "core/catalog/ResourceBundle.h"

#include <QFile>
#include <QStringDecoder>

namespace LegalNoticeStore {

namespace {

// Any failure gives none: no path, a file that cannot be opened or read, or bytes that are not
// valid UTF-8. The caller then moves on to the next source.
std::optional<QString> readUtf8(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString loadFrom(const std::optional<QString> &found, const std::optional<ResourceBundle> &module)
{
    if (auto text = readUtf8(found))
        return *text;
    // The bundle is tried only after the resources file has failed.
    if (module)
        if (auto text = readUtf8(module->url(QStringLiteral("LegalNotices"), QStringLiteral("txt"))))
            return *text;
    return QStringLiteral("Legal notices could not be loaded.");
}

} // namespace

QString load()
{
    // This overload uses the bundle located once for the whole process.
    return loadFrom(CatalogStore::bundledResourceURL(QStringLiteral("LegalNotices"), QStringLiteral("txt")),
                    ResourceBundle::module());
}

QString load(const ResourceLocations &locations)
{
    return loadFrom(CatalogStore::bundledResourceURL(QStringLiteral("LegalNotices"), QStringLiteral("txt"), locations),
                    ResourceBundle::locate(locations));
}

} // namespace LegalNoticeStore
