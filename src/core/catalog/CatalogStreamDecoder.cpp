/*
 * Decodes catalog JSON quickly with simdjson's DOM parser and walks the parsed tree into a
 * ConversionCatalog, giving no catalog rather than an error whenever anything is unexpected.
 * decode parses and validates the whole text first. Reader::root then checks the three top-level
 * keys and reads metadata, formats and conversions, in that order, into its own catalog member.
 * Each record reader tracks the keys it has seen in a bit mask and fails unless the full set is
 * present. Reader interns repeated strings in a map whose keys point into the parser's buffer, so
 * the parser must outlive the reader.
 */
#include "core/catalog/CatalogStreamDecoder.h"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace {

namespace dom = simdjson::dom;

// Bits of the keys seen in the current record; every key is required.
enum MetadataKey : unsigned {
    // Each key has its own bit, and allMetadata is the OR of all eight, 255.
    sourceURL = 1, sourceChunkURL = 2, extractedAt = 4, advertisedTotal = 8, recordCount = 16, directRecords = 32,
    multiStageRecords = 64, uniquePairCount = 128, allMetadata = 255
};
// Format keys reuse the low bits: extKey and categoriesKey equal sourceKey and targetKey. Each
// mask is compared only against the full set of its own record type, and allFormat is
// idKey|extKey|categoriesKey = 7.
enum RecordKey : unsigned {
    idKey = 1, sourceKey = 2, targetKey = 4, routeKey = 8, kindKey = 16, categoryKey = 32, stepsKey = 64,
    flagKey = 128, allConversion = 255, extKey = 2, categoriesKey = 4, allFormat = 7
};
enum RootKey : unsigned { metadataKey = 1, formatsKey = 2, conversionsKey = 4, allRoot = 7 };

// The parser has already validated the UTF-8 before any text reaches this conversion.
QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Walks the parsed document into the records. Every reader returns false at
// the first value it does not expect; repeated keys inside a record keep their
// last value, as the strict decoder does.
class Reader {
public:
    ConversionCatalog catalog;

    bool root(dom::element element)
    {
        dom::object object;
        // get returns a nonzero error code when the value is not an object, and that counts as
        // failure.
        if (element.get(object))
            return false;
        // The values are read once all keys are known, so that each list is
        // filled once; a repeated top-level key is left to the strict decoder.
        dom::element metadataValue, formatsValue, conversionsValue;
        unsigned keys = 0;
        for (const dom::key_value_pair field : object) {
            unsigned bit = 0;
            if (field.key == "metadata") bit = metadataKey, metadataValue = field.value;
            else if (field.key == "formats") bit = formatsKey, formatsValue = field.value;
            else if (field.key == "conversions") bit = conversionsKey, conversionsValue = field.value;
            // Unknown keys leave bit at 0, so they pass this test and are ignored. A known key
            // seen a second time fails here.
            if (keys & bit)
                return false;
            keys |= bit;
        }
        // All three keys are required, and the short-circuit order reads formats only after
        // metadata succeeded, and conversions only after formats.
        return keys == allRoot && metadata(metadataValue) && formats(formatsValue) && conversions(conversionsValue);
    }

private:
    bool metadata(dom::element element)
    {
        dom::object object;
        if (element.get(object))
            return false;
        // Fields are written straight into the catalog. On failure decode discards the whole
        // reader, partial catalog included.
        CatalogMetadata &m = catalog.metadata;
        unsigned keys = 0;
        for (const dom::key_value_pair field : object) {
            const std::string_view key = field.key;
            const dom::element value = field.value;
            bool ok = true;
            if (key == "sourceURL") ok = string(value, m.sourceURL), keys |= sourceURL;
            else if (key == "sourceChunkURL") ok = string(value, m.sourceChunkURL), keys |= sourceChunkURL;
            else if (key == "extractedAt") ok = string(value, m.extractedAt), keys |= extractedAt;
            else if (key == "advertisedTotal") ok = integer(value, m.advertisedTotal), keys |= advertisedTotal;
            else if (key == "recordCount") ok = integer(value, m.recordCount), keys |= recordCount;
            else if (key == "directRecords") ok = integer(value, m.directRecords), keys |= directRecords;
            else if (key == "multiStageRecords") ok = integer(value, m.multiStageRecords), keys |= multiStageRecords;
            else if (key == "uniquePairCount") ok = integer(value, m.uniquePairCount), keys |= uniquePairCount;
            if (!ok)
                return false;
        }
        return keys == allMetadata;
    }

    bool formats(dom::element element)
    {
        dom::array array;
        if (element.get(array))
            return false;
        catalog.formats.reserve(qsizetype(array.size()));
        for (const dom::element item : array) {
            dom::object object;
            if (item.get(object))
                return false;
            SupportedFormat f;
            unsigned keys = 0;
            for (const dom::key_value_pair field : object) {
                const std::string_view key = field.key;
                bool ok = true;
                if (key == "id") ok = string(field.value, f.id), keys |= idKey;
                else if (key == "ext") ok = string(field.value, f.ext), keys |= extKey;
                else if (key == "categories") ok = strings(field.value, f.categories), keys |= categoriesKey;
                if (!ok)
                    return false;
            }
            // A format without id, ext or categories rejects the whole catalog, not just that
            // record.
            if (keys != allFormat)
                return false;
            catalog.formats.append(std::move(f));
        }
        return true;
    }

    bool conversions(dom::element element)
    {
        dom::array array;
        if (element.get(array))
            return false;
        catalog.conversions.reserve(qsizetype(array.size()));
        for (const dom::element item : array) {
            dom::object object;
            if (item.get(object))
                return false;
            Conversion c;
            unsigned keys = 0;
            for (const dom::key_value_pair field : object) {
                const std::string_view key = field.key;
                const dom::element value = field.value;
                bool ok = true;
                // source, target and category repeat across records and are interned, while id is
                // copied for each record. requiresMacApp must be a JSON boolean, because get into
                // a bool fails for any other type, and ok is the negated error.
                if (key == "id") ok = string(value, c.id), keys |= idKey;
                else if (key == "source") ok = interned(value, c.source), keys |= sourceKey;
                else if (key == "target") ok = interned(value, c.target), keys |= targetKey;
                else if (key == "route") ok = strings(value, c.route), keys |= routeKey;
                else if (key == "kind") ok = kind(value, c.kind), keys |= kindKey;
                else if (key == "category") ok = interned(value, c.category), keys |= categoryKey;
                else if (key == "steps") ok = integer(value, c.steps), keys |= stepsKey;
                else if (key == "requiresMacApp") ok = !value.get(c.requiresMacApp), keys |= flagKey;
                if (!ok)
                    return false;
            }
            // allConversion is 255, so all eight keys are needed, requiresMacApp included.
            if (keys != allConversion)
                return false;
            catalog.conversions.append(std::move(c));
        }
        return true;
    }

    static bool string(dom::element value, QString &out)
    {
        std::string_view s;
        if (value.get(s))
            return false;
        out = text(s);
        return true;
    }

    // Integral numbers that fit 64 bits, whether written as integers or not.
    static bool integer(dom::element value, qint64 &out)
    {
        // For example, 3 arrives as INT64, 3.0 arrives as DOUBLE and is accepted as 3, 3.5 fails
        // the trunc test, and 1e19 fails the range test.
        switch (value.type()) {
        case dom::element_type::INT64:
            out = value.get_int64().value_unsafe();
            return true;
        case dom::element_type::DOUBLE: {
            const double number = value.get_double().value_unsafe();
            // 2^63 is the first value past the range.
            if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
                return false;
            // The cast is exact because the range test has kept number within qint64.
            out = qint64(number);
            return true;
        }
        default:  // unsigned values here are all beyond the range
            return false;
        }
    }

    static bool kind(dom::element value, ConversionKind &out)
    {
        std::string_view s;
        if (value.get(s))
            return false;
        // Matching is exact and case-sensitive, so "Direct" fails.
        if (s == "direct") out = ConversionKind::direct;
        else if (s == "same") out = ConversionKind::same;
        else if (s == "multi-stage") out = ConversionKind::multiStage;
        else return false;
        return true;
    }

    bool strings(dom::element value, QStringList &out)
    {
        dom::array array;
        if (value.get(array))
            return false;
        // The list is cleared first so that a repeated key replaces the list rather than extending
        // it. For example, route [a, b] followed by route [c] leaves [c].
        out.clear();
        out.reserve(qsizetype(array.size()));
        for (const dom::element item : array) {
            QString word;
            // Every element must be a string; a single non-string item fails the whole list.
            if (!interned(item, word))
                return false;
            out.append(std::move(word));
        }
        return true;
    }

    // Extensions and category words repeat thousands of times: share one
    // copy of each. The keys point into the parser, which outlives the reader.
    bool interned(dom::element value, QString &out)
    {
        std::string_view s;
        if (value.get(s))
            return false;
        // A lookup with a string_view key needs no allocation. A miss converts and stores the text
        // once, and later hits copy the stored QString, which Qt shares implicitly.
        auto it = m_interned.find(s);
        if (it == m_interned.end())
            it = m_interned.emplace(s, text(s)).first;
        out = it->second;
        return true;
    }

    // The keys are views into the parser's buffer, so this map must not outlive the dom::parser in
    // decode.
    std::unordered_map<std::string_view, QString> m_interned;
};

} // namespace

namespace CatalogStreamDecoder {

std::optional<ConversionCatalog> decode(const QByteArray &data)
{
    // The parser validates the whole text (syntax, UTF-8, escapes, number
    // ranges) before any record is read, ignored values included.
    dom::parser parser;
    dom::element root;
    // A parse or validation failure of any kind gives none, which leaves the strict decoder to
    // report it.
    if (parser.parse(data.constData(), std::size_t(data.size())).get(root))
        return std::nullopt;
    Reader reader;
    if (!reader.root(root))
        return std::nullopt;
    return std::move(reader.catalog);
}

} // namespace CatalogStreamDecoder
