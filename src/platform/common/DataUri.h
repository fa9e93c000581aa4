#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A data: address read: the bytes it carries and the type it declares for
// them (RFC 2397).
struct DataUri
{
    // The declared MIME type in lower case, such as "image/png"; empty when
    // the address declares none.
    QString mimeType;
    QByteArray bytes;

    // The address `uri` read, whether its bytes are in base64 or
    // percent-encoded; nothing when it is not a data: address.
    static std::optional<DataUri> read(const QString &uri);
};
