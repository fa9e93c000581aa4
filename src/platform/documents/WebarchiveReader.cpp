/*
 * Turns a web archive, a property list in binary or XML form, into a SandboxedTextDocument. Before
 * libplist parses anything, the input passes three checks in order: a format sniff, a refusal of
 * XML that declares entities, and a nesting-depth check. After parsing, each subresource
 * dictionary with a valid URL is handed to the document as a raw resource, and the base URL is
 * set. The main resource's body then goes to TextReader or HtmlReader, chosen by its MIME type.
 */
#include "WebarchiveReader.h"

#include "HtmlReader.h"
#include "PlistNesting.h"
#include "SandboxedTextDocument.h"
#include "TextReader.h"
#include "platform/common/XmlEntities.h"

#include <QUrl>

#include <memory>
#include <plist/plist.h>

namespace {

// Lets std::unique_ptr release the parsed plist tree with plist_free on every return path of read.
struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};

// Returns the string stored under key in a plist dictionary, decoded as UTF-8 over the length
// libplist reports. A missing key or a node of another type gives a null QString.
QString stringValue(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    const char *s = plist_get_string_ptr(node, &length);
    return s ? QString::fromUtf8(s, qsizetype(length)) : QString();
}

// Returns the bytes under key from either a data node or a string node, taking the string's bytes
// as stored. Any other node type, or a missing key, gives an empty QByteArray.
QByteArray dataValue(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node)
        return {};
    uint64_t length = 0;
    if (plist_get_node_type(node) == PLIST_DATA) {
        const char *d = plist_get_data_ptr(node, &length);
        return d ? QByteArray(d, qsizetype(length)) : QByteArray();
    }
    if (plist_get_node_type(node) == PLIST_STRING) {
        const char *s = plist_get_string_ptr(node, &length);
        return s ? QByteArray(s, qsizetype(length)) : QByteArray();
    }
    return {};
}

} // namespace

bool WebarchiveReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error)
{
    // A binary plist must begin with bplist00. An XML plist must show an XML declaration or a
    // plist tag within its first 256 bytes.
    if (!data.startsWith("bplist00") && !data.left(256).contains("<?xml") && !data.left(256).contains("<plist")) {
        *error = QStringLiteral("the file is not a web archive");
        return false;
    }
    // libplist leaves declared entities unexpanded (it refuses a reference
    // to one); the archive is refused at once all the same.
    if (!data.startsWith("bplist00") && XmlEntities::declared(data)) {
        *error = XmlEntities::refusal();
        return false;
    }
    // Real archives nest a few levels; libplist would exhaust the stack on
    // one nested many thousand levels deep.
    constexpr int nestingLimit = 256;
    // PlistNesting::check scans the raw bytes before libplist sees them. Any verdict other than
    // Within ends the read with its own message.
    switch (PlistNesting::check(data, nestingLimit)) {
    case PlistNesting::Verdict::Within:
        break;
    case PlistNesting::Verdict::TooDeep:
        *error = QStringLiteral("the web archive nests more than %1 levels deep").arg(nestingLimit);
        return false;
    case PlistNesting::Verdict::Damaged:
        *error = QStringLiteral("the web archive is damaged");
        return false;
    }
    plist_t raw = nullptr;
    // The return code is not looked at: failure shows as raw staying null, or as a root that is
    // not a dictionary. Ownership passes to root on the next line, so every later return frees the
    // tree.
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    std::unique_ptr<void, PlistDeleter> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) {
        *error = QStringLiteral("the web archive is damaged");
        return false;
    }
    // Nodes fetched from here on are borrowed from the tree owned by root and are valid only while
    // it lives.
    plist_t main = plist_dict_get_item(raw, "WebMainResource");
    if (!main || plist_get_node_type(main) != PLIST_DICT) {
        *error = QStringLiteral("the web archive has no main resource");
        return false;
    }
    // Missing fields give empty values: an empty body, an empty MIME type (which falls to HTML
    // below), an empty charset and an invalid URL.
    const QByteArray body = dataValue(main, "WebResourceData");
    const QString mime = stringValue(main, "WebResourceMIMEType");
    const QString charset = stringValue(main, "WebResourceTextEncodingName");
    const QUrl url(stringValue(main, "WebResourceURL"));

    // Entries that are not dictionaries, or whose URL is invalid, are skipped without counting the
    // archive as damaged.
    plist_t subs = plist_dict_get_item(raw, "WebSubresources");
    if (subs && plist_get_node_type(subs) == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(subs);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t item = plist_array_get_item(subs, i);
            if (!item || plist_get_node_type(item) != PLIST_DICT)
                continue;
            const QUrl subUrl(stringValue(item, "WebResourceURL"));
            if (subUrl.isValid())
                doc->addRawResource(subUrl, dataValue(item, "WebResourceData"), stringValue(item, "WebResourceMIMEType"));
        }
    }
    // Relative references resolve against the page's own address, and then
    // only to subresources held in the archive.
    if (url.isValid() && !url.isLocalFile())
        doc->setBaseUrl(url);
    else
        doc->setBaseUrl(QUrl(QStringLiteral("webarchive:/")));

    // Only a MIME type starting with text/plain goes to TextReader. Any other type, an empty one
    // included, is read as HTML with the archive's charset.
    if (mime.startsWith(QLatin1String("text/plain")))
        return TextReader::read(body, charset, doc, error);
    return HtmlReader::read(body, doc, error, charset);
}
