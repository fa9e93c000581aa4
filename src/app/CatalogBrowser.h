#pragma once

#include "core/catalog/Conversion.h"
#include "core/catalog/ConversionCategory.h"
#include "core/catalog/ConversionKindFilter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The browser's filters over the fixed catalog: by the first queued file's
// format, by category, by kind and by search words. Results keep catalog
// order. What each entry is searched by and filed under is worked out once.
class CatalogBrowser {
public:
    CatalogBrowser() = default;
    explicit CatalogBrowser(const QList<Conversion> &conversions);

    // Positions of the conversions starting at `extension` (aliases count);
    // every position when there is no extension or none starts there.
    QList<qsizetype> sourceFiltered(const std::optional<QString> &extension) const;
    // Narrows positions by category, kind and (when given) search text.
    QList<qsizetype> filtered(const QList<qsizetype> &positions, ConversionCategory category,
                              ConversionKindFilter kind, const std::optional<QString> &search) const;
    // Positions of the given list in one category (all: unchanged).
    QList<qsizetype> inCategory(const QList<qsizetype> &positions, ConversionCategory category) const;

    QList<Conversion> conversionsAt(const QList<qsizetype> &positions) const;
    const QList<Conversion> &conversions() const { return m_conversions; }

    // The search words: trimmed, lower-cased, " to ", "->" and "→" as
    // separators.
    static QStringList searchTokens(const QString &text);
    // Whether the words name the conversion itself rather than something on
    // its way: its source and target in that order, or its target alone when
    // the queued file (`queuedExtension`) is of its source format.
    static bool namesExactly(const QStringList &tokens, const Conversion &conversion,
                             const std::optional<QString> &queuedExtension);
    // Whether every word occurs in the conversion's source, target, route
    // and category (as written; no case folding).
    static bool matches(const QString &haystack, const QStringList &tokens);
    static QString haystack(const Conversion &conversion);
    static bool passesKind(ConversionKind kind, ConversionKindFilter filter);

private:
    QList<Conversion> m_conversions;
    std::vector<QString> m_haystacks;
    std::vector<ConversionCategory> m_categories;
};
