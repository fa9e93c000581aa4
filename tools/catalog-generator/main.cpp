// Writes the conversion catalog (default: resources/conversions.json of the
// source tree) and, beside it, the desktop entry velmora.desktop whose MIME
// types are the catalog's source formats; prints the counts per category and
// per kind.
#include "CatalogGenerator.h"
#include "DesktopEntry.h"

#include "core/catalog/ConversionCategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At most one argument is accepted, and one beginning with a dash is rejected so that an
    // option is never mistaken for an output path. Exit status 2 marks a usage error; status 1
    // marks a write failure.
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: velmora-catalog-generator [output.json]\n");
        return 2;
    }
    // The default path is compiled in from VELMORA_SOURCE_DIR, so by default the generator writes
    // into the source tree it was built from.
    const QString output = args.size() == 2 ? args[1] : QStringLiteral(VELMORA_SOURCE_DIR "/resources/conversions.json");

    const ConversionCatalog catalog = CatalogGenerator().generate();
    // The desktop entry always goes in the same directory as the JSON file, whatever the JSON file
    // is called.
    const QString desktopEntry = QFileInfo(output).absoluteDir().filePath(QStringLiteral("velmora.desktop"));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write or a failed commit leaves the previous file untouched.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        std::fprintf(stderr, "velmora-catalog-generator: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    };
    // Because of short-circuiting, the desktop entry is written only after the catalog has been
    // written successfully.
    if (!write(output, CatalogGenerator::toJson(catalog)) || !write(desktopEntry, DesktopEntry::text(catalog)))
        return 1;

    QMap<QString, int> categories;
    QMap<QString, int> kinds;
    for (const Conversion &c : catalog.conversions) {
        ++categories[c.category];
        ++kinds[rawValue(c.kind)];
    }
    std::printf("%s: %lld formats, %lld conversions\n", qPrintable(output), qlonglong(catalog.formats.size()),
                qlonglong(catalog.conversions.size()));
    std::printf("%s: %lld MIME types\n", qPrintable(desktopEntry),
                qlonglong(DesktopEntry::sourceMimeTypes(catalog).size()));
    // Every category except all and every kind is printed, with zero for those that no conversion
    // uses.
    for (ConversionCategory category : allConversionCategories())
        if (category != ConversionCategory::all)
            std::printf("  category %-9s %5d\n", qPrintable(rawValue(category)), categories.value(rawValue(category)));
    for (ConversionKind kind : allConversionKinds())
        std::printf("  kind %-13s %5d\n", qPrintable(rawValue(kind)), kinds.value(rawValue(kind)));
    return 0;
}
