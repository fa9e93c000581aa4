#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <string>

// Why the catalog could not be used (besides read and decoding errors).
class CatalogError : public std::exception {
public:
    enum class Case { duplicateIDs, missingResource };

    // At most five of the repeated ids are reported; the caller passes them.
    static CatalogError duplicateIDs(const QStringList &ids);
    static CatalogError missingResource();

    Case kind() const { return m_case; }
    const QStringList &ids() const { return m_ids; }
    QString errorDescription() const;
    const char *what() const noexcept override { return m_utf8.c_str(); }

    bool operator==(const CatalogError &other) const { return m_case == other.m_case && m_ids == other.m_ids; }

private:
    CatalogError(Case c, QStringList ids);

    Case m_case;
    QStringList m_ids;
    std::string m_utf8;
};
