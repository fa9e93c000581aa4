#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text decoding for any charset name that iconv knows (IANA names,
// "windows-1252", "CP1252" ...).
class CharsetDecoder
{
public:
    static std::optional<QString> decode(const QByteArray &bytes, const QString &charset);
    static bool isKnown(const QString &charset);
    static bool isValidUtf8(const QByteArray &bytes);
};
