/*
 * Recovers an RFC 2231 parameter value: a single "name*" entry is used when present, otherwise
 * numbered pieces are joined in order from 0, each encoded one percent-decoded. Only the single
 * entry or piece 0 can name a charset; value applies it, defaulting to us-ascii, while bytes
 * returns the joined bytes as they are.
 */
#include "converters/email/ExtendedParameter.h"

#include "converters/email/MailCharsets.h"

#include <cctype>

namespace {

// Percent-decoding as RFC 2231 writes it; a "%" not followed by two hex
// digits stays as it is.
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs two hex digits after "%": "r%C3%A9" gives r, 0xC3, 0xA9, while "%G1" or a final
        // "%4" is copied as written.
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(uchar(text[i + 1])) && isxdigit(uchar(text[i + 2]))) {
            bytes.append(char(QByteArray::fromHex(text.mid(i + 1, 2)).at(0)));
            i += 2;
        } else {
            bytes.append(text[i]);
        }
    }
    return bytes;
}

// Splits "charset'language'value" of an encoded first piece.
QByteArray takeCharset(QByteArray &piece)
{
    // "UTF-8'en'x" yields "UTF-8" and leaves "x", dropping the language; with fewer than two
    // quotes nothing is taken and the piece stays whole.
    const qsizetype first = piece.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : piece.indexOf('\'', first + 1);
    if (second < 0)
        return {};
    const QByteArray charset = piece.left(first);
    piece = piece.mid(second + 1);
    return charset;
}

} // namespace

std::optional<QString> ExtendedParameter::value(const QHash<QByteArray, QByteArray> &parameters, const QByteArray &name)
{
    QByteArray charset;
    const std::optional<QByteArray> raw = bytes(parameters, name, &charset);
    if (!raw)
        return std::nullopt;
    return MailCharsets::decode(*raw, charset.isEmpty() ? QByteArrayView("us-ascii") : QByteArrayView(charset));
}

std::optional<QByteArray> ExtendedParameter::bytes(const QHash<QByteArray, QByteArray> &parameters,
                                                   const QByteArray &name, QByteArray *charset)
{
    QByteArray named;
    // The unsplit form is looked up first and wins over any numbered pieces.
    if (auto single = parameters.constFind(name + '*'); single != parameters.cend()) {
        QByteArray piece = *single;
        named = takeCharset(piece);
        if (charset)
            *charset = named;
        return percentDecoded(piece);
    }
    QByteArray joined;
    bool found = false;
    // Pieces are numbered from 0 without gaps; a message cannot make this
    // loop longer than its own parameter list.
    for (int n = 0; n <= parameters.size(); ++n) {
        const QByteArray key = name + '*' + QByteArray::number(n);
        if (auto encoded = parameters.constFind(key + '*'); encoded != parameters.cend()) {
            QByteArray piece = *encoded;
            // A charset is read only from piece 0, and only when that piece is encoded.
            if (n == 0)
                named = takeCharset(piece);
            joined += percentDecoded(piece);
        } else if (auto plain = parameters.constFind(key); plain != parameters.cend()) {
            // A plain piece is appended as written, without percent-decoding.
            joined += *plain;
        } else {
            break;
        }
        found = true;
    }
    if (!found)
        return std::nullopt;
    if (charset)
        *charset = named;
    return joined;
}
