/*
 * Turns bytes labelled with a charset name into text. encodingName maps a label through a table of
 * common names to an iconv encoding, with empty meaning UTF-8, or passes on a plain label that
 * iconv can open. decode then takes the bytes as strict UTF-8 or converts them through iconv to
 * UTF-8 and checks that output the same strict way, and falls back to Latin-1 when either step
 * fails. headerText picks UTF-8 only for bytes above ASCII that are valid UTF-8.
 */
#include "engine/CharsetDecoder.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// Up to four labels per encoding; unused slots are nullptr and the lookup skips them.
struct TableRow {
    const char *labels[4];
    const char *encoding;  // empty for UTF-8
};

// Names compared after lower-casing; the first matching row wins.
const TableRow kTable[] = {
    {{"utf-8", "utf8", "us-ascii", "ascii"}, ""},
    {{"iso-8859-1", "latin1", "iso8859-1", nullptr}, "ISO-8859-1"},
    {{"iso-8859-2", "latin2", nullptr, nullptr}, "ISO-8859-2"},
    {{"windows-1250", "cp1250", nullptr, nullptr}, "CP1250"},
    {{"windows-1251", "cp1251", nullptr, nullptr}, "CP1251"},
    {{"windows-1252", "cp1252", nullptr, nullptr}, "CP1252"},
    {{"windows-1253", "cp1253", nullptr, nullptr}, "CP1253"},
    {{"windows-1254", "cp1254", nullptr, nullptr}, "CP1254"},
    {{"iso-8859-9", "latin5", nullptr, nullptr}, "ISO-8859-9"},
    {{"utf-16", nullptr, nullptr, nullptr}, "UTF-16"},
};

// Charset labels are short tokens of letters, digits and a few marks. Anything
// else (slashes, iconv suffixes such as "//IGNORE") is not a name we pass on.
bool isPlainLabel(QByteArrayView label)
{
    // Labels longer than 40 characters are refused before iconv ever sees them.
    if (label.isEmpty() || label.size() > 40)
        return false;
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == ':' || c == '+';
        if (!ok)
            return false;
    }
    return true;
}

class IconvHandle {
public:
    // iconv_open returns (iconv_t)-1 when it cannot convert from `from`, which is what valid()
    // tests.
    explicit IconvHandle(const char *from) : m_cd(iconv_open("UTF-8", from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // Copying is deleted so that each descriptor is closed by exactly one destructor.
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

// Table matches ignore case, but a label passed on to iconv keeps its own case. For example,
// "Latin1" finds "ISO-8859-1", "koi8-r" comes back as given if iconv opens it, and "utf-8//IGNORE"
// fails isPlainLabel and gives empty. Empty comes back both for UTF-8 labels and for unknown ones,
// so decode reads both as UTF-8.
QByteArray CharsetDecoder::encodingName(QByteArrayView charset)
{
    const QByteArray lower = charset.toByteArray().toLower();
    for (const TableRow &row : kTable)
        for (const char *label : row.labels)
            if (label && lower == label)
                return QByteArray(row.encoding);
    if (!isPlainLabel(charset))
        return {};
    IconvHandle probe(charset.toByteArray().constData());
    if (!probe.valid())
        return {};
    return charset.toByteArray();
}

std::optional<QString> CharsetDecoder::strictUtf8(QByteArrayView bytes)
{
    // Stateless, and any invalid sequence sets hasError, so bad input is refused instead of being
    // patched with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> CharsetDecoder::convert(QByteArrayView bytes, const QByteArray &encoding)
{
    IconvHandle cd(encoding.constData());
    if (!cd.valid())
        return std::nullopt;
    QByteArray out;
    // The buffer starts at four output bytes per input byte plus 16. On E2BIG it doubles, and the
    // bytes already written are kept through `used`.
    out.resize(bytes.size() * 4 + 16);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // A result other than -1 means the input was consumed, so the loop test ends it.
        if (r != size_t(-1))
            continue;
        // EILSEQ or EINVAL (a bad or cut-off sequence) fails the whole conversion; nothing is
        // skipped.
        if (errno != E2BIG)
            return std::nullopt;  // invalid or incomplete sequence
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = size_t(out.size() - used);
    }
    // Flush a stateful encoding's shift sequence.
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return std::nullopt;
    // Only the bytes written are kept, and they are checked once more as strict UTF-8.
    out.truncate(outPtr - out.data());
    return strictUtf8(out);
}

QString CharsetDecoder::decode(QByteArrayView bytes, QByteArrayView charset)
{
    const QByteArray encoding = encodingName(charset);
    const std::optional<QString> text = encoding.isEmpty() ? strictUtf8(bytes) : convert(bytes, encoding);
    if (text)
        return *text;
    // Latin-1 maps each byte to one character, so this fallback cannot fail.
    return QString::fromLatin1(bytes);
}

QString CharsetDecoder::headerText(QByteArrayView bytes)
{
    // Bytes that are all ASCII read the same as Latin-1 or UTF-8, so they skip the UTF-8 check.
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            if (std::optional<QString> text = strictUtf8(bytes))
                return *text;
            break;
        }
    }
    return QString::fromLatin1(bytes);
}
