/*
 * Converts sidebar categories to and from their raw texts and maps catalog category words onto
 * them. Parsing searches the list of all categories, so the raw values and that list must stay in
 * step.
 */
#include "core/catalog/ConversionCategory.h"

#include <QHash>

QString rawValue(ConversionCategory category)
{
    switch (category) {
    case ConversionCategory::all: return QStringLiteral("all");
    case ConversionCategory::audio: return QStringLiteral("audio");
    case ConversionCategory::video: return QStringLiteral("video");
    case ConversionCategory::image: return QStringLiteral("image");
    case ConversionCategory::document: return QStringLiteral("document");
    case ConversionCategory::email: return QStringLiteral("email");
    case ConversionCategory::comic: return QStringLiteral("comic");
    }
    return {};
}

std::optional<ConversionCategory> conversionCategoryFromRaw(const QString &raw)
{
    // A linear search over the listed cases; a category left out of allConversionCategories could
    // never be parsed.
    for (ConversionCategory category : allConversionCategories())
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

ConversionCategory conversionCategoryFromCatalogValue(const QString &catalogValue)
{
    // For example, "Audio" lowers to "audio" and gives audio, while " audio" with a space, or
    // "music", falls back to all.
    return conversionCategoryFromRaw(catalogValue.toLower()).value_or(ConversionCategory::all);
}

const QList<ConversionCategory> &allConversionCategories()
{
    static const QList<ConversionCategory> categories = {
        ConversionCategory::all,      ConversionCategory::audio, ConversionCategory::video, ConversionCategory::image,
        ConversionCategory::document, ConversionCategory::email, ConversionCategory::comic,
    };
    return categories;
}

size_t qHash(ConversionCategory category, size_t seed)
{
    // The hash follows the underlying int, so it depends on the order of declaration.
    return qHash(static_cast<int>(category), seed);
}
