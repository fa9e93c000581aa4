#pragma once

#include <QString>
#include <exception>
#include <string>

// Why catalog data could not be decoded: invalid JSON, or a value missing or
// of the wrong form. Carries where in the data the problem is.
class CatalogDecodingError : public std::exception {
public:
    enum class Case { invalidJSON, keyNotFound, typeMismatch, valueNotFound, invalidValue };

    // `codingPath` is written like conversions[2].kind (empty for the top
    // level); `line` and `column` count from 1, columns in characters.
    CatalogDecodingError(Case c, QString codingPath, QString detail, qint64 line, qint64 column);

    Case kind() const { return m_case; }
    const QString &codingPath() const { return m_codingPath; }
    const QString &detail() const { return m_detail; }
    qint64 line() const { return m_line; }
    qint64 column() const { return m_column; }

    QString errorDescription() const;
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    Case m_case;
    QString m_codingPath;
    QString m_detail;
    qint64 m_line;
    qint64 m_column;
    std::string m_utf8;
};
