/*
 * Indexes a fixed list of conversions for the browser. The constructor works out, for each
 * position, a search string and the parsed category, and every query works on positions into that
 * list. sourceFiltered picks the starting set from the queued file's format, and filtered or
 * inCategory narrows it. conversionsAt turns positions back into conversions. The three parallel
 * containers keep one length, and positions handed in must come from this same instance.
 */
#include "app/CatalogBrowser.h"

#include "core/ConversionEngine.h"

CatalogBrowser::CatalogBrowser(const QList<Conversion> &conversions) : m_conversions(conversions)
{
    m_haystacks.reserve(conversions.size());
    m_categories.reserve(conversions.size());
    for (const Conversion &conversion : conversions) {
        // Parallel to m_conversions: position i in each container describes the same conversion.
        m_haystacks.push_back(haystack(conversion));
        m_categories.push_back(conversionCategoryFromCatalogValue(conversion.category));
    }
}

QString CatalogBrowser::haystack(const Conversion &conversion)
{
    // Fields are joined with spaces, so each search word is looked for across all of them. A word
    // may match inside one field or across a boundary.
    return conversion.source + QLatin1Char(' ') + conversion.target + QLatin1Char(' ')
        + conversion.route.join(QLatin1Char(' ')) + QLatin1Char(' ') + conversion.category;
}

QStringList CatalogBrowser::searchTokens(const QString &text)
{
    QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return {};
    // Makes "docx to pdf" and "docx->pdf" the same two words. " to " needs a space on each side,
    // so a word such as "photo" stays whole.
    query.replace(QStringLiteral(" to "), QStringLiteral(" "));
    query.replace(QStringLiteral("->"), QStringLiteral(" "));
    query.replace(QChar(0x2192), QLatin1Char(' '));  // the arrow of the list's labels
    return query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool CatalogBrowser::namesExactly(const QStringList &tokens, const Conversion &conversion,
                                  const std::optional<QString> &queuedExtension)
{
    const QString target = conversion.target.toLower();
    // Two words must be exactly source then target, so "pdf docx" does not name a docx-to-pdf
    // conversion.
    if (tokens.size() == 2)
        return tokens[0] == conversion.source.toLower() && tokens[1] == target;
    // A single word names the conversion only when a file is queued and that file's format is this
    // conversion's source.
    return tokens.size() == 1 && tokens[0] == target && queuedExtension
        && ConversionEngine::sameFormat(conversion.source, *queuedExtension);
}

bool CatalogBrowser::matches(const QString &haystack, const QStringList &tokens)
{
    for (const QString &token : tokens)
        if (!haystack.contains(token))
            return false;
    return true;
}

bool CatalogBrowser::passesKind(ConversionKind kind, ConversionKindFilter filter)
{
    switch (filter) {
    case ConversionKindFilter::all: return true;
    case ConversionKindFilter::direct: return kind == ConversionKind::direct;
    case ConversionKindFilter::multiStage: return kind == ConversionKind::multiStage;
    case ConversionKindFilter::same: return kind == ConversionKind::same;
    }
    // Reached only with a value outside the enum, which is treated as no filter.
    return true;
}

QList<qsizetype> CatalogBrowser::sourceFiltered(const std::optional<QString> &extension) const
{
    QList<qsizetype> positions;
    positions.reserve(m_conversions.size());
    if (extension) {
        for (qsizetype i = 0; i < m_conversions.size(); ++i)
            if (ConversionEngine::sameFormat(m_conversions[i].source, *extension))
                positions.append(i);
        // An extension that no conversion starts from falls back to the whole catalog rather than
        // an empty list.
        if (!positions.isEmpty())
            return positions;
    }
    for (qsizetype i = 0; i < m_conversions.size(); ++i)
        positions.append(i);
    return positions;
}

QList<qsizetype> CatalogBrowser::inCategory(const QList<qsizetype> &positions, ConversionCategory category) const
{
    if (category == ConversionCategory::all)
        return positions;
    QList<qsizetype> kept;
    for (qsizetype position : positions)
        if (m_categories[position] == category)
            kept.append(position);
    return kept;
}

QList<qsizetype> CatalogBrowser::filtered(const QList<qsizetype> &positions, ConversionCategory category,
                                          ConversionKindFilter kind, const std::optional<QString> &search) const
{
    const QStringList tokens = search ? searchTokens(*search) : QStringList();
    QList<qsizetype> kept;
    kept.reserve(positions.size());
    for (qsizetype position : positions) {
        // The same category test as inCategory, inlined so one pass applies all three filters in
        // catalog order.
        if (category != ConversionCategory::all && m_categories[position] != category)
            continue;
        if (!passesKind(m_conversions[position].kind, kind))
            continue;
        // An empty or blank search gives no words and keeps every position.
        if (!tokens.isEmpty() && !matches(m_haystacks[position], tokens))
            continue;
        kept.append(position);
    }
    return kept;
}

QList<Conversion> CatalogBrowser::conversionsAt(const QList<qsizetype> &positions) const
{
    QList<Conversion> list;
    list.reserve(positions.size());
    for (qsizetype position : positions)
        list.append(m_conversions[position]);
    return list;
}
