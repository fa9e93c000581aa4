#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Text decoding for any charset name that iconv knows (IANA names,
// "windows-1252", "CP1252" ...).
class CharsetDecoder
{
public:
    // Lenient: undecodable bytes become U+FFFD; no value when iconv does not
    // know the charset.
    static std::optional<QString> decode(const QByteArray &bytes, const QString &charset);
    // Strict: no value when iconv does not know `iconvName` or the bytes are
    // not valid in it.
    static std::optional<QString> decodeStrict(QByteArrayView bytes, const QByteArray &iconvName);
    static bool isKnown(const QString &charset);
    static bool isValidUtf8(const QByteArray &bytes);
};
