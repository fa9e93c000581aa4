/*
 * Builds the message of a catalog decoding failure once, at construction, so that what() can hand
 * out a UTF-8 pointer that lives as long as the error.
 */
#include "core/catalog/CatalogDecodingError.h"

// m_utf8 is filled in the initializer list from errorDescription(), which reads the other members,
// so m_utf8 must stay declared after all of them.
CatalogDecodingError::CatalogDecodingError(Case c, QString codingPath, QString detail, qint64 line, qint64 column)
    : m_case(c), m_codingPath(std::move(codingPath)), m_detail(std::move(detail)), m_line(line), m_column(column),
      m_utf8(errorDescription().toStdString())
{
}

QString CatalogDecodingError::errorDescription() const
{
    const QString position = QStringLiteral("line %1, column %2").arg(m_line).arg(m_column);
    if (m_case == Case::invalidJSON)
        return QStringLiteral("The catalog data isn’t valid JSON at %1: %2.").arg(position, m_detail);
    const QString where = m_codingPath.isEmpty() ? QStringLiteral("the top level") : m_codingPath;
    return QStringLiteral("The catalog data isn’t in the expected form at %1 (%2): %3.").arg(where, position, m_detail);
}
