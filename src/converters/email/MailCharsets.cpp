/*
 * Maps a charset label to a decoder name and decodes strictly, falling back to one character per
 * byte when decoding fails. encodingName() returns an empty name for UTF-8, ASCII and any label it
 * refuses, and decode() sends all of those through strictUtf8(). headerText() tries strictUtf8()
 * only when some byte is above ASCII.
 */
#include "converters/email/MailCharsets.h"

#include "platform/common/CharsetDecoder.h"

#include <QStringDecoder>

#include <cerrno>

namespace {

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



} // namespace

QByteArray MailCharsets::encodingName(QByteArrayView charset)
{
    // Lower-casing is only for the table lookup. A label found nowhere in the table is passed on
    // as written, e.g. "KOI8-R" comes back as "KOI8-R" when the decoder knows it.
    const QByteArray lower = charset.toByteArray().toLower();
    for (const TableRow &row : kTable)
        for (const char *label : row.labels)
            if (label && lower == label)
                return QByteArray(row.encoding);
    // Odd labels are refused before they reach the decoder lookup. A refused or unknown label
    // yields an empty name and so reads as UTF-8.
    if (!isPlainLabel(charset))
        return {};
    if (!CharsetDecoder::isKnown(QString::fromLatin1(charset)))
        return {};
    return charset.toByteArray();
}

std::optional<QString> MailCharsets::strictUtf8(QByteArrayView bytes)
{
    // Stateless means the bytes are decoded alone, so a sequence cut off at the end counts as an
    // error instead of being held for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}


QString MailCharsets::decode(QByteArrayView bytes, QByteArrayView charset)
{
    const QByteArray encoding = encodingName(charset);
    const std::optional<QString> text = encoding.isEmpty() ? strictUtf8(bytes) : CharsetDecoder::decodeStrict(bytes, encoding);
    if (text)
        return *text;
    // Latin-1 maps every byte to one character, so decode() always returns text, e.g. for bytes
    // that are invalid under charset "utf-8".
    return QString::fromLatin1(bytes);
}

QString MailCharsets::headerText(QByteArrayView bytes)
{
    for (char c : bytes) {
        // Pure-ASCII values skip the UTF-8 attempt, since both readings give the same text.
        if (static_cast<unsigned char>(c) > 0x7F) {
            if (std::optional<QString> text = strictUtf8(bytes))
                return *text;
            break;
        }
    }
    return QString::fromLatin1(bytes);
}
