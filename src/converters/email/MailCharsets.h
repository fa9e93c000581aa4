#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Turns bytes in a named character set into text. Known names map to fixed
// encodings; other IANA names go through iconv; unknown names read as UTF-8.
// Bytes that are not valid in the chosen encoding read as ISO Latin-1, which
// never fails.
class MailCharsets {
public:
    static QString decode(QByteArrayView bytes, QByteArrayView charset);

    // A raw header value as text: its bytes read as UTF-8 when they hold
    // anything above ASCII and are valid UTF-8, else one character per byte.
    static QString headerText(QByteArrayView bytes);

    // The bytes as UTF-8 when they are valid UTF-8; no value otherwise.
    static std::optional<QString> strictUtf8(QByteArrayView bytes);

private:
    // The iconv name for a charset label, or an empty name for UTF-8.
    static QByteArray encodingName(QByteArrayView charset);
};
