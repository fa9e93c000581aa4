/*
 * Replaces control bytes in UTF-8 text with U+FFFD, copying only when one is found.
 */
#include "converters/engines/ResultControls.h"

namespace ResultControls {

namespace {

const QByteArray replacement = "\xEF\xBF\xBD";

bool c0OrDelete(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
}

// U+0080 to U+009F, which UTF-8 spells 0xC2 0x80 to 0xC2 0x9F.
bool c1At(const QByteArray &text, qsizetype at)
{
    // A lone 0xC2 at the end is not a C1 control and is copied unchanged.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size()
        && static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

} // namespace

QByteArray replaced(const QByteArray &text)
{
    qsizetype at = 0;
    // When nothing needs replacing, as in plain ASCII prose, this first scan lets `text` itself be
    // returned.
    while (at < text.size() && !c0OrDelete(text[at]) && !c1At(text, at))
        ++at;
    if (at == text.size())
        return text;
    QByteArray result;
    result.reserve(text.size() + 16);
    result += QByteArrayView(text).first(at);
    while (at < text.size()) {
        if (c0OrDelete(text[at])) {
            result += replacement;
            ++at;
        } else if (c1At(text, at)) {
            result += replacement;
            // Both bytes of a C1 control give one U+FFFD, so the two bytes 0xC2 0x85 become three.
            at += 2;
        } else {
            result += text[at];
            ++at;
        }
    }
    return result;
}

} // namespace ResultControls
