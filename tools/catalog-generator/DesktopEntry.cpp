#include "DesktopEntry.h"

#include <QMimeDatabase>
#include <QSet>

namespace {

// Media types (the part before "/") a format of each category may claim.
QStringList mediaTypesFor(const QString &category)
{
    if (category == QLatin1String("audio"))
        return {QStringLiteral("audio")};
    if (category == QLatin1String("video"))
        return {QStringLiteral("video"), QStringLiteral("application")};
    if (category == QLatin1String("image"))
        return {QStringLiteral("image")};
    if (category == QLatin1String("email"))
        return {QStringLiteral("message"), QStringLiteral("application")};
    if (category == QLatin1String("comic"))
        return {QStringLiteral("application")};
    return {QStringLiteral("application"), QStringLiteral("text")};
}

} // namespace

QStringList DesktopEntry::sourceMimeTypes(const ConversionCatalog &catalog)
{
    QHash<QString, QStringList> categories;
    for (const SupportedFormat &format : catalog.formats)
        categories[format.ext.toLower()] += format.categories;

    QSet<QString> sources;
    for (const Conversion &conversion : catalog.conversions)
        sources.insert(conversion.source.toLower());

    const QMimeDatabase database;
    QSet<QString> types;
    for (const QString &extension : std::as_const(sources)) {
        QStringList matches;
        for (const QMimeType &type : database.mimeTypesForFileName(QStringLiteral("file.") + extension))
            if (type.name() != QLatin1String("application/octet-stream"))
                matches += type.name();
        // The first fitting media type wins: ".dot" is a Word template, not
        // also a Graphviz graph.
        for (const QString &category : categories.value(extension, {QStringLiteral("document")})) {
            for (const QString &media : mediaTypesFor(category)) {
                bool found = false;
                for (const QString &name : std::as_const(matches))
                    if (name.section(u'/', 0, 0) == media) {
                        types.insert(name);
                        found = true;
                    }
                if (found)
                    break;
            }
        }
    }
    QStringList sorted(types.begin(), types.end());
    sorted.sort();
    return sorted;
}

QByteArray DesktopEntry::text(const ConversionCatalog &catalog)
{
    QByteArray out;
    out += "# Written by velmora-catalog-generator from conversions.json; do not edit.\n";
    out += "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Velmora\n"
           "GenericName=File Converter\n"
           "Comment=Convert audio, video, images, documents, e-mail and comics on this computer\n"
           "Exec=velmora %F\n"
           "TryExec=velmora\n"
           "Icon=velmora\n"
           "Terminal=false\n"
           "StartupNotify=true\n"
           "StartupWMClass=velmora\n"
           "SingleMainWindow=true\n"
           "Categories=Utility;FileTools;AudioVideo;Graphics;Office;\n"
           "Keywords=convert;converter;video;audio;image;document;pdf;gif;ebook;comic;email;\n";
    out += "MimeType=" + sourceMimeTypes(catalog).join(u';').toUtf8() + ";\n";
    return out;
}
