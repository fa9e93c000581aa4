/*
 * Decodes catalog JSON with an nlohmann SAX handler that fills a ConversionCatalog as events
 * arrive, without building a document. A stack of frames tracks the position in the fixed shape:
 * root, then metadata, formats or conversions, then a format or conversion record, then its string
 * lists. A parallel stack of bitmasks records which required keys each open object has set. Keys
 * outside a frame's known list have their whole value skipped, and any other unexpected event
 * returns false, which stops the parse. decode yields a catalog only when the parse succeeds and
 * the root closed with all three sections.
 */
#include "models/CatalogStreamDecoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {

using json = nlohmann::json;

// Where the reader stands in the fixed shape of the catalog.
enum class Frame { root, metadata, formats, format, conversions, conversion, strings };

// Bits of the keys seen in the current record; every key is required.
enum MetadataKey : unsigned {
    // allMetadata is the sum of the eight field bits, 255, so a metadata object closes
    // successfully only when every field is set.
    sourceURL = 1, sourceChunkURL = 2, extractedAt = 4, advertisedTotal = 8, recordCount = 16, directRecords = 32,
    multiStageRecords = 64, uniquePairCount = 128, allMetadata = 255
};
enum RecordKey : unsigned {
    // Format and conversion records reuse the same low bits. idKey, extKey (2) and categoriesKey
    // (4) make allFormat 7, while the eight conversion keys fill 255.
    idKey = 1, sourceKey = 2, targetKey = 4, routeKey = 8, kindKey = 16, categoryKey = 32, stepsKey = 64,
    flagKey = 128, allConversion = 255, extKey = 2, categoriesKey = 4, allFormat = 7
};
enum RootKey : unsigned { metadataKey = 1, formatsKey = 2, conversionsKey = 4, allRoot = 7 };

QString text(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Each callback returns true to continue and false to stop the parse at the first event it does
// not expect.
class Reader : public nlohmann::json_sax<json> {
public:
    ConversionCatalog catalog;

    // A null is valid only as a skipped value, because skipScalar returns false otherwise.
    bool null() override { return skipScalar(); }
    bool boolean(bool value) override
    {
        if (skipScalar())
            return true;
        if (m_stack.empty())
            return false;
        // requiresMacApp in a conversion is the only field that takes a boolean.
        if (m_stack.back() == Frame::conversion && m_field == "requiresMacApp") {
            m_conversion.requiresMacApp = value;
            return seen(flagKey);
        }
        return false;
    }
    bool number_integer(number_integer_t value) override { return integer(value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // Values above the qint64 maximum, such as 2^63, are accepted only where the value is
        // being skipped.
        return value <= std::uint64_t(std::numeric_limits<qint64>::max()) ? integer(qint64(value)) : skipScalar();
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        // Only whole values in the qint64 range become integers, so 3.0 gives 3. Values such as
        // 2.5, NaN or 1e19 pass only where the value is being skipped.
        if (std::trunc(value) != value || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
            return skipScalar();
        return integer(qint64(value));
    }
    bool binary(binary_t &) override { return false; }

    bool string(string_t &value) override
    {
        if (skipScalar())
            return true;
        if (m_stack.empty())
            return false;
        switch (m_stack.back()) {
        case Frame::strings:
            // Elements go to whichever list m_strings was pointed at when the array opened.
            m_strings->append(interned(value));
            return true;
        case Frame::metadata: {
            CatalogMetadata &m = catalog.metadata;
            // Each comma expression stores the value, then marks its key bit and returns true.
            if (m_field == "sourceURL") return m.sourceURL = text(value), seen(sourceURL);
            if (m_field == "sourceChunkURL") return m.sourceChunkURL = text(value), seen(sourceChunkURL);
            if (m_field == "extractedAt") return m.extractedAt = text(value), seen(extractedAt);
            return false;
        }
        case Frame::format:
            if (m_field == "id") return m_format.id = text(value), seen(idKey);
            if (m_field == "ext") return m_format.ext = text(value), seen(extKey);
            return false;
        case Frame::conversion: {
            Conversion &c = m_conversion;
            if (m_field == "id") return c.id = text(value), seen(idKey);
            if (m_field == "source") return c.source = interned(value), seen(sourceKey);
            if (m_field == "target") return c.target = interned(value), seen(targetKey);
            if (m_field == "category") return c.category = interned(value), seen(categoryKey);
            // An unrecognized kind fails the parse instead of leaving the default kind in place.
            if (m_field == "kind") {
                const auto kind = conversionKindFromRaw(text(value));
                return kind && (c.kind = *kind, seen(kindKey));
            }
            return false;
        }
        default:
            return false;
        }
    }

    bool start_object(std::size_t) override
    {
        // While skipping, each nested object only deepens the skip. An object given as an unknown
        // key's value starts the skip.
        if (m_skipDepth > 0 || (m_unknownField && !m_stack.empty()))
            return ++m_skipDepth, true;
        if (m_stack.empty())
            return !m_done && (push(Frame::root), true);
        switch (m_stack.back()) {
        case Frame::root:
            // A repeated top-level key would be decoded from its last value only.
            if (m_field != "metadata" || (m_keys.back() & metadataKey)) return false;
            return seen(metadataKey) && (push(Frame::metadata), true);
        case Frame::formats:
            // Each record starts empty, so fields from the previous record cannot carry over.
            m_format = SupportedFormat{};
            return push(Frame::format), true;
        case Frame::conversions:
            m_conversion = Conversion{};
            return push(Frame::conversion), true;
        default:
            return false;
        }
    }

    bool end_object() override
    {
        if (m_skipDepth > 0)
            return endSkipped();
        // A record is appended before its key check. A false return stops the parse, and decode
        // then discards the catalog, so an incomplete record is never returned.
        const Frame frame = m_stack.back();
        const unsigned keys = m_keys.back();
        m_stack.pop_back();
        m_keys.pop_back();
        m_unknownField = false;
        switch (frame) {
        case Frame::root: return m_done = keys == allRoot;
        case Frame::metadata: return keys == allMetadata;
        case Frame::format:
            catalog.formats.append(m_format);
            return keys == allFormat;
        case Frame::conversion:
            catalog.conversions.append(m_conversion);
            return keys == allConversion;
        default: return false;
        }
    }

    bool start_array(std::size_t) override
    {
        // Arrays are skipped whole when they are an unknown key's value or lie inside a skipped
        // value.
        if (m_skipDepth > 0 || m_unknownField)
            return ++m_skipDepth, true;
        if (m_stack.empty())
            return false;
        switch (m_stack.back()) {
        case Frame::root:
            if (m_field == "formats" && !(m_keys.back() & formatsKey))
                return seen(formatsKey) && (push(Frame::formats), true);
            if (m_field == "conversions" && !(m_keys.back() & conversionsKey))
                return seen(conversionsKey) && (push(Frame::conversions), true);
            return false;
        case Frame::format:
            if (m_field != "categories") return false;
            // Clearing makes a repeated categories or route key replace its list instead of
            // extending it.
            m_format.categories.clear();
            m_strings = &m_format.categories;
            return seen(categoriesKey) && (push(Frame::strings), true);
        case Frame::conversion:
            if (m_field != "route") return false;
            m_conversion.route.clear();
            m_strings = &m_conversion.route;
            return seen(routeKey) && (push(Frame::strings), true);
        default:
            return false;
        }
    }

    bool end_array() override
    {
        if (m_skipDepth > 0)
            return endSkipped();
        m_stack.pop_back();
        m_keys.pop_back();
        m_unknownField = false;
        return true;
    }

    bool key(string_t &value) override
    {
        // Keys inside a skipped value change neither m_field nor the unknown flag.
        if (m_skipDepth > 0)
            return true;
        m_field = value;
        m_unknownField = !known(m_stack.back(), m_field);
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

    // True only when the root object closed complete and no frame remains open.
    bool finished() const { return m_stack.empty() && m_done; }

private:
    static bool known(Frame frame, std::string_view key)
    {
        static constexpr std::string_view rootKeys[] = {"metadata", "formats", "conversions"};
        static constexpr std::string_view metadataKeys[] = {"sourceURL", "sourceChunkURL", "extractedAt",
                                                            "advertisedTotal", "recordCount", "directRecords",
                                                            "multiStageRecords", "uniquePairCount"};
        static constexpr std::string_view formatKeys[] = {"id", "ext", "categories"};
        static constexpr std::string_view conversionKeys[] = {"id", "source", "target", "route",
                                                              "kind", "category", "steps", "requiresMacApp"};
        const auto in = [&](const auto &keys) { return std::find(std::begin(keys), std::end(keys), key) != std::end(keys); };
        switch (frame) {
        case Frame::root: return in(rootKeys);
        case Frame::metadata: return in(metadataKeys);
        case Frame::format: return in(formatKeys);
        case Frame::conversion: return in(conversionKeys);
        default: return false;
        }
    }

    void push(Frame frame)
    {
        m_stack.push_back(frame);
        m_keys.push_back(0);
        m_unknownField = false;
    }

    // Returns true so it can end a comma or && expression in the callers.
    bool seen(unsigned bit)
    {
        m_keys.back() |= bit;
        return true;
    }

    // A scalar of an ignored key (or inside an ignored value) is consumed here.
    bool skipScalar()
    {
        if (m_skipDepth > 0)
            return true;
        // An unknown key's scalar is its whole value, so the flag clears and the next key is
        // judged afresh. A false result tells the caller to decode the scalar itself.
        if (m_unknownField) {
            m_unknownField = false;
            return true;
        }
        return false;
    }

    // For "extra": {"a": [1]} the depth goes to 1 at the object and 2 at the array, then back to 0
    // when the object ends, where the unknown flag clears.
    bool endSkipped()
    {
        if (--m_skipDepth == 0)
            m_unknownField = false;
        return true;
    }

    // Only a conversion's steps and the five metadata counts take integers; any other placement
    // fails.
    bool integer(qint64 value)
    {
        if (skipScalar())
            return true;
        if (m_stack.empty())
            return false;
        if (m_stack.back() == Frame::conversion)
            return m_field == "steps" && (m_conversion.steps = value, seen(stepsKey));
        if (m_stack.back() != Frame::metadata)
            return false;
        CatalogMetadata &m = catalog.metadata;
        if (m_field == "advertisedTotal") return m.advertisedTotal = value, seen(advertisedTotal);
        if (m_field == "recordCount") return m.recordCount = value, seen(recordCount);
        if (m_field == "directRecords") return m.directRecords = value, seen(directRecords);
        if (m_field == "multiStageRecords") return m.multiStageRecords = value, seen(multiStageRecords);
        if (m_field == "uniquePairCount") return m.uniquePairCount = value, seen(uniquePairCount);
        return false;
    }

    // Extensions and category words repeat thousands of times: share one
    // copy of each.
    QString interned(const std::string &value)
    {
        // Keyed by the raw UTF-8 bytes; a later hit returns a QString that shares the stored data.
        auto it = m_interned.find(value);
        if (it == m_interned.end())
            it = m_interned.emplace(value, text(value)).first;
        return it->second;
    }

    std::unordered_map<std::string, QString> m_interned;
    std::vector<Frame> m_stack;
    // Holds one key bitmask per entry of m_stack, pushed and popped in step with it.
    std::vector<unsigned> m_keys;
    bool m_done = false;
    std::string m_field;
    bool m_unknownField = false;
    // Counts the nesting of arrays and objects inside the value being skipped; it is 0 when
    // nothing is skipped.
    std::size_t m_skipDepth = 0;
    // Points at the list that a strings frame appends to, and is set just before that frame is
    // pushed.
    QStringList *m_strings = nullptr;
    SupportedFormat m_format;
    Conversion m_conversion;
};

} // namespace

namespace CatalogStreamDecoder {

std::optional<ConversionCatalog> decode(const QByteArray &data)
{
    Reader reader;
    // Strict mode requires the input to end right after the root value, and comments are not
    // accepted.
    const bool ok = json::sax_parse(data.constBegin(), data.constEnd(), &reader, nlohmann::detail::input_format_t::json,
                                    true, false);
    if (!ok || !reader.finished())
        return std::nullopt;
    return std::move(reader.catalog);
}

} // namespace CatalogStreamDecoder
