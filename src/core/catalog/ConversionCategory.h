#pragma once

#include <QList>
#include <QString>
#include <optional>

// The sidebar's categories.
enum class ConversionCategory { all, audio, video, image, document, email, comic };

QString rawValue(ConversionCategory category);
// Exactly one of the raw values (case-sensitive); none for any other text.
std::optional<ConversionCategory> conversionCategoryFromRaw(const QString &raw);
// The category of a catalog category word: matched after lower-casing, not
// trimmed; every unknown word (and "all", and the empty text) gives `all`.
ConversionCategory conversionCategoryFromCatalogValue(const QString &catalogValue);
// Every case, in declaration order.
const QList<ConversionCategory> &allConversionCategories();

size_t qHash(ConversionCategory category, size_t seed = 0);
