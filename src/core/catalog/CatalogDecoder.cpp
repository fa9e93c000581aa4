/*
 * Decodes a conversion catalog from JSON text. A stream decoder is tried first; only when it
 * yields nothing is the text parsed as a whole document and walked by Decoder, whose errors give
 * the path, line and column of the offending value. Decoder keeps that path in m_path as a stack.
 * Each accessor that reads a key pushes it through member and pops it once the value is read, so
 * fail, called at any depth, reports where it stands. Syntax errors are located by byte offset
 * instead. Numbers the parser cannot represent are located by a second, event-driven parse through
 * FailurePosition.
 */
#include "core/catalog/CatalogDecoder.h"

#include "core/catalog/CatalogDecodingError.h"
#include "core/catalog/CatalogStreamDecoder.h"
#include "core/catalog/JsonTextLocator.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using json = nlohmann::json;
using Path = JsonTextLocator::Path;
using Case = CatalogDecodingError::Case;

// Walks the parsed document, keeping the path of the value being decoded so
// that errors can say where they are.
class Decoder {
public:
    explicit Decoder(const QByteArray &text) : m_text(text) {}

    ConversionCatalog catalog(const json &root)
    {
        requireType(root, json::value_t::object, "an object");
        ConversionCatalog result;
        result.metadata = metadata(member(root, "metadata"));
        const json &formats = array(member(root, "formats"));
        result.formats.reserve(qsizetype(formats.size()));
        for (std::size_t i = 0; i < formats.size(); ++i) {
            // Each element's index stays on the path while it is decoded, so an error inside the
            // fourth format is reported at index 3.
            m_path.emplace_back(i);
            result.formats.append(format(formats[i]));
            m_path.pop_back();
        }
        // Pops the "formats" key that member pushed; array leaves that to the caller.
        m_path.pop_back();
        const json &conversions = array(member(root, "conversions"));
        result.conversions.reserve(qsizetype(conversions.size()));
        for (std::size_t i = 0; i < conversions.size(); ++i) {
            m_path.emplace_back(i);
            result.conversions.append(conversion(conversions[i]));
            m_path.pop_back();
        }
        m_path.pop_back();
        return result;
    }

    [[noreturn]] void fail(Case c, const QString &detail) const
    {
        // The locator is built only on failure: the path is turned back into a byte offset in the
        // text, then into a line and column.
        JsonTextLocator locator(m_text);
        const auto position = locator.positionOf(locator.offsetOf(m_path));
        throw CatalogDecodingError(c, JsonTextLocator::describe(m_path), detail, position.line, position.column);
    }

private:
    // Expects member(root, "metadata") to have pushed its key and pops it at the end, unlike
    // format and conversion, whose index their caller pops.
    CatalogMetadata metadata(const json &value)
    {
        requireType(value, json::value_t::object, "an object");
        CatalogMetadata m;
        m.sourceURL = string(value, "sourceURL");
        m.sourceChunkURL = string(value, "sourceChunkURL");
        m.extractedAt = string(value, "extractedAt");
        m.advertisedTotal = integer(value, "advertisedTotal");
        m.recordCount = integer(value, "recordCount");
        m.directRecords = integer(value, "directRecords");
        m.multiStageRecords = integer(value, "multiStageRecords");
        m.uniquePairCount = integer(value, "uniquePairCount");
        m_path.pop_back();  // "metadata"
        return m;
    }

    SupportedFormat format(const json &value)
    {
        requireType(value, json::value_t::object, "an object");
        SupportedFormat f;
        f.id = string(value, "id");
        f.ext = string(value, "ext");
        f.categories = strings(value, "categories");
        return f;
    }

    Conversion conversion(const json &value)
    {
        requireType(value, json::value_t::object, "an object");
        Conversion c;
        c.id = string(value, "id");
        c.source = string(value, "source");
        c.target = string(value, "target");
        c.route = strings(value, "route");
        // The key is kept on the path (pop is false) so an unknown kind is reported at the "kind"
        // value itself. It is popped right after the check.
        const QString kind = string(value, "kind", false);
        const std::optional<ConversionKind> parsed = conversionKindFromRaw(kind);
        if (!parsed)
            fail(Case::invalidValue,
                 QStringLiteral("the kind “%1” is not one of “direct”, “same” or “multi-stage”").arg(kind));
        m_path.pop_back();
        c.kind = *parsed;
        c.category = string(value, "category");
        c.steps = integer(value, "steps");
        c.requiresMacApp = boolean(value, "requiresMacApp");
        return c;
    }

    // Pushes the key onto the path; the caller pops it.
    const json &member(const json &object, const char *key)
    {
        // On a missing key nothing is pushed, so the error points at the object that lacks it.
        auto it = object.find(key);
        if (it == object.end())
            fail(Case::keyNotFound, QStringLiteral("the key “%1” is missing").arg(QLatin1String(key)));
        m_path.emplace_back(std::string(key));
        return *it;
    }

    // Only checks the type; the path stays as the caller's member call left it.
    const json &array(const json &value)
    {
        requireType(value, json::value_t::array, "an array");
        return value;
    }

    QString string(const json &object, const char *key, bool pop = true)
    {
        const json &value = member(object, key);
        requireType(value, json::value_t::string, "a string");
        const auto &text = value.get_ref<const std::string &>();
        // Decoded with its byte length, so a string holding an escaped NUL is not cut short.
        QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (pop)
            m_path.pop_back();
        return result;
    }

    QStringList strings(const json &object, const char *key)
    {
        const json &value = array(member(object, key));
        QStringList result;
        result.reserve(qsizetype(value.size()));
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The index is pushed so that a non-string element is reported at its own position in
            // the array.
            m_path.emplace_back(i);
            requireType(value[i], json::value_t::string, "a string");
            const auto &text = value[i].get_ref<const std::string &>();
            result.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
            m_path.pop_back();
        }
        // Pops the key that member pushed.
        m_path.pop_back();
        return result;
    }

    qint64 integer(const json &object, const char *key)
    {
        const json &value = member(object, key);
        qint64 result = 0;
        // nlohmann gives negative integers as number_integer, non-negative ones as
        // number_unsigned, and numbers with a fraction or exponent as number_float.
        switch (value.type()) {
        case json::value_t::number_integer:
            result = value.get<std::int64_t>();
            break;
        case json::value_t::number_unsigned:
            // An unsigned value above 2^63−1, such as 9223372036854775808, would wrap to a
            // negative qint64 on the cast, so it is refused.
            if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
                fail(Case::invalidValue, QStringLiteral("the number does not fit a 64-bit integer"));
            result = qint64(value.get<std::uint64_t>());
            break;
        case json::value_t::number_float: {
            // A whole-valued float is accepted: 3.0 gives 3 and 1e3 gives 1000. 1.5 fails the
            // trunc test. −2^63 is exactly representable and allowed.
            const double number = value.get<double>();
            // 2^63 is the first value past the range.
            if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
                fail(Case::invalidValue, QStringLiteral("the number %1 is not an integer that fits 64 bits").arg(number));
            // The checks above keep this cast within range.
            result = qint64(number);
            break;
        }
        default:
            // mismatch never returns, so a non-number never leaves result at 0.
            mismatch(value, "an integer");
        }
        m_path.pop_back();
        return result;
    }

    bool boolean(const json &object, const char *key)
    {
        const json &value = member(object, key);
        requireType(value, json::value_t::boolean, "a boolean");
        m_path.pop_back();
        return value.get<bool>();
    }

    void requireType(const json &value, json::value_t type, const char *expected)
    {
        if (value.type() != type)
            mismatch(value, expected);
    }

    [[noreturn]] void mismatch(const json &value, const char *expected)
    {
        // A null is reported as a missing value rather than as a wrong type.
        if (value.is_null())
            fail(Case::valueNotFound, QStringLiteral("expected %1 but found null").arg(QLatin1String(expected)));
        // Numbers, booleans, strings, arrays and null are tested first, so the last branch covers
        // objects.
        const QString found = value.is_number() ? QStringLiteral("a number")
            : value.is_boolean()                ? QStringLiteral("a boolean")
            : value.is_string()                 ? QStringLiteral("a string")
            : value.is_array()                  ? QStringLiteral("an array")
                                                : QStringLiteral("an object");
        fail(Case::typeMismatch, QStringLiteral("expected %1 but found %2").arg(QLatin1String(expected), found));
    }

    // A reference: the Decoder must not outlive the text given to its constructor.
    const QByteArray &m_text;
    // Keys and indexes from the root to the value being decoded. Every push in catalog's walk is
    // matched by a pop, so the path is empty again when catalog returns.
    Path m_path;
};

// The parser's own explanation without its prefix and position, which the
// error states separately.
QString syntaxDetail(const nlohmann::json::parse_error &error)
{
    QString text = QString::fromUtf8(error.what());
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    if (colon >= 0)
        text = text.mid(colon + 2);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Finds where the parser gives up on text it cannot represent (a number too
// large for a double): the document parser reports such errors without a
// position, the event parser hands it over.
class FailurePosition : public nlohmann::json_sax<json> {
public:
    // The byte count the parser reported at its error, as throwSyntaxError takes it; 0 if no error
    // was seen.
    std::size_t position = 0;
    QString detail;

    // Every event is accepted without building anything: only the error matters.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string &, const nlohmann::detail::exception &error) override
    {
        position = at;
        // "[json.exception.out_of_range.406] number overflow parsing '1e400'"
        detail = QString::fromUtf8(error.what());
        const qsizetype bracket = detail.indexOf(QStringLiteral("] "));
        if (detail.startsWith(QLatin1Char('[')) && bracket >= 0)
            detail = detail.mid(bracket + 2);
        // Returning false stops the parse at the first error.
        return false;
    }
};

[[noreturn]] void throwSyntaxError(const QByteArray &data, std::size_t bytesRead, const QString &detail)
{
    // bytesRead is the 1-based count of bytes read when the error was found.
    const std::size_t offset = bytesRead > 0 ? bytesRead - 1 : 0;
    const auto position = JsonTextLocator(data).positionOf(offset);
    // A syntax error has no JSON path, since it lies in the text itself. An empty path is passed,
    // and only line and column locate it.
    throw CatalogDecodingError(CatalogDecodingError::Case::invalidJSON, QString(), detail, position.line, position.column);
}

} // namespace

namespace CatalogDecoder {

ConversionCatalog decode(const QByteArray &data)
{
    if (std::optional<ConversionCatalog> catalog = CatalogStreamDecoder::decode(data))
        return std::move(*catalog);
    // Something is off (or merely unusual, such as a repeated key): the
    // document decoder decides, and explains where.
    json root;
    try {
        // No callback; exceptions are allowed and comments are not ignored, so the whole document
        // is built or an exception is thrown.
        root = json::parse(data.constBegin(), data.constEnd(), nullptr, true, false);
    } catch (const json::parse_error &error) {
        // parse_error carries the byte count at which parsing stopped.
        throwSyntaxError(data, error.byte, syntaxDetail(error));
    } catch (const json::exception &) {
        // Other json exceptions, such as out_of_range for a number like 1e400 that overflows a
        // double, carry no byte position. The text is parsed again with events to find it.
        FailurePosition failure;
        // Strict, with the same comment handling as the first parse, so the event parse stops at
        // the same failure.
        json::sax_parse(data.constBegin(), data.constEnd(), &failure, nlohmann::detail::input_format_t::json, true, false);
        throwSyntaxError(data, failure.position, failure.detail);
    }
    // Reached only when the text parsed. Decoder then checks shape and types and throws on the
    // first mismatch.
    return Decoder(data).catalog(root);
}

} // namespace CatalogDecoder
