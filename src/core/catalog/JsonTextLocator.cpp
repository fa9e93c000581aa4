/*
 * Finds where a value begins by walking the raw bytes instead of parsing them. offsetOf reads one
 * path component at a time and steps over whitespace, strings and whole values with the skip
 * helpers. Each helper returns the first offset past what it skipped and stops at the text's size.
 * positionOf turns that offset into a line and column, and describe formats the path.
 */
#include "core/catalog/JsonTextLocator.h"

#include <algorithm>
#include <optional>

std::size_t JsonTextLocator::skipWhitespace(std::size_t p) const
{
    while (at(p) == ' ' || at(p) == '\t' || at(p) == '\n' || at(p) == '\r')
        ++p;
    return p;
}

// Starts on the opening quote. A backslash skips the byte after it, so an escaped quote does not
// end the string. Returns the offset past the closing quote, or the size when the string is
// unterminated.
std::size_t JsonTextLocator::skipString(std::size_t p) const
{
    const std::size_t size = std::size_t(m_text.size());
    for (++p; p < size; ++p) {
        if (m_text[qsizetype(p)] == '\\')
            ++p;
        else if (m_text[qsizetype(p)] == '"')
            return p + 1;
    }
    return size;
}

std::size_t JsonTextLocator::skipValue(std::size_t p) const
{
    const std::size_t size = std::size_t(m_text.size());
    if (at(p) == '"')
        return skipString(p);
    // Scalars run up to a comma, a closing bracket or whitespace.
    if (at(p) != '{' && at(p) != '[') {
        while (p < size && at(p) != ',' && at(p) != '}' && at(p) != ']' && at(p) != ' ' && at(p) != '\n'
               && at(p) != '\r' && at(p) != '\t')
            ++p;
        return p;
    }
    // Brackets are counted while strings are skipped whole. For [1,[2]] the depth goes 1, 2, 1, 0,
    // and the offset past the final ] is returned.
    std::size_t depth = 0;
    while (p < size) {
        const char c = at(p);
        if (c == '"') {
            p = skipString(p);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return p + 1;
        ++p;
    }
    return size;
}

std::size_t JsonTextLocator::offsetOf(const Path &path) const
{
    // When the text starts with those three bytes, the walk begins after them.
    std::size_t p = skipWhitespace(m_text.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    for (const PathComponent &component : path) {
        // This is the offset returned when a key is missing, an index is out of range or the value
        // is of the wrong kind.
        const std::size_t container = p;
        std::optional<std::size_t> found;
        if (const auto *key = std::get_if<std::string>(&component)) {
            if (at(p) != '{')
                return container;
            p = skipWhitespace(p + 1);
            while (at(p) == '"') {
                const std::size_t keyEnd = skipString(p);
                const QByteArray name = m_text.mid(qsizetype(p + 1), qsizetype(keyEnd - p - 2));
                p = skipWhitespace(skipWhitespace(keyEnd) + 1);  // past the colon
                if (name == QByteArray::fromStdString(*key))
                    found = p;  // the last of repeated keys is the one decoded
                p = skipWhitespace(skipValue(p));
                if (at(p) != ',')
                    break;
                p = skipWhitespace(p + 1);
            }
        } else {
            const std::size_t index = std::get<std::size_t>(component);
            if (at(p) != '[')
                return container;
            p = skipWhitespace(p + 1);
            // For index 2 in [a,b,c] the loop skips a and b and stops on c. A shorter array leaves
            // found empty.
            for (std::size_t i = 0; at(p) != ']' && p < std::size_t(m_text.size()); ++i) {
                if (i == index) {
                    found = p;
                    break;
                }
                p = skipWhitespace(skipValue(p));
                if (at(p) != ',')
                    break;
                p = skipWhitespace(p + 1);
            }
        }
        if (!found)
            return container;
        p = *found;
    }
    return p;
}

JsonTextLocator::Position JsonTextLocator::positionOf(std::size_t offset) const
{
    Position position;
    const std::size_t end = std::min(offset, std::size_t(m_text.size()));
    // Each byte not of the form 10xxxxxx begins a character, so a two-byte é moves the column by
    // one.
    for (std::size_t p = 0; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(m_text[qsizetype(p)]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0) != 0x80) {  // count characters, not continuation bytes
            ++position.column;
        }
    }
    return position;
}

QString JsonTextLocator::describe(const Path &path)
{
    QString text;
    for (const PathComponent &component : path) {
        if (const auto *key = std::get_if<std::string>(&component)) {
            // Only keys that follow something get a dot, so the path [0, name] gives [0].name.
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += QString::fromStdString(*key);
        } else {
            text += QStringLiteral("[%1]").arg(std::get<std::size_t>(component));
        }
    }
    return text;
}
