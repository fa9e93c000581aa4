/*
 * Splits a data: URI at its first comma. The first ';'-separated part of the lowercased header is
 * the MIME type. The percent-decoded payload is base64-decoded only when the header ends in
 * ";base64".
 */
#include "DataUri.h"

std::optional<DataUri> DataUri::read(const QString &uri)
{
    if (!uri.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString header = uri.mid(5, comma - 5).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(uri.mid(comma + 1).toLatin1());
    return DataUri{header.section(QLatin1Char(';'), 0, 0).trimmed(),
                   header.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload) : payload};
}
