/*
 * Builds the two catalog errors, repeated ids and a missing resource, and fixes each one's message
 * at construction so that what() returns a pointer that lives as long as the error.
 */
#include "core/catalog/CatalogError.h"

// m_utf8 must stay declared after m_case and m_ids, because its initializer reads them through
// errorDescription().
CatalogError::CatalogError(Case c, QStringList ids)
    : m_case(c), m_ids(std::move(ids)), m_utf8(errorDescription().toStdString())
{
}

CatalogError CatalogError::duplicateIDs(const QStringList &ids)
{
    return CatalogError(Case::duplicateIDs, ids);
}

CatalogError CatalogError::missingResource()
{
    return CatalogError(Case::missingResource, {});
}

QString CatalogError::errorDescription() const
{
    switch (m_case) {
    case Case::duplicateIDs:
        // For example, ids a and b give "…duplicate conversion IDs: a, b.".
        return QStringLiteral("conversions.json contains duplicate conversion IDs: ") + m_ids.join(QStringLiteral(", "))
            + QLatin1Char('.');
    case Case::missingResource:
        return QStringLiteral("conversions.json could not be found in the application bundle.");
    }
    return {};
}
