#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <variant>
#include <vector>

// Finds where a value stands in JSON text that is already known to be valid,
// for error messages. Never recursive, so deep nesting cannot exhaust the stack.
class JsonTextLocator {
public:
    // An object key or an array index.
    using PathComponent = std::variant<std::string, std::size_t>;
    using Path = std::vector<PathComponent>;

    struct Position {
        qint64 line = 1;
        qint64 column = 1;
    };

    explicit JsonTextLocator(const QByteArray &text) : m_text(text) {}

    // Byte offset of the value at `path`; when a component is not found, the
    // offset of the deepest container that was found.
    std::size_t offsetOf(const Path &path) const;
    // Line and column (in characters) of a byte offset.
    Position positionOf(std::size_t offset) const;

    // The path written like conversions[2].kind.
    static QString describe(const Path &path);

private:
    std::size_t skipWhitespace(std::size_t p) const;
    std::size_t skipString(std::size_t p) const;
    std::size_t skipValue(std::size_t p) const;
    char at(std::size_t p) const { return p < std::size_t(m_text.size()) ? m_text[qsizetype(p)] : '\0'; }

    const QByteArray &m_text;
};
