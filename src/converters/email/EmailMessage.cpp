/*
 * Reads header values from a message's root headers: the first match is repaired into text, then
 * its encoded words are decoded.
 */
#include "converters/email/EmailMessage.h"

#include "converters/email/MailCharsets.h"

std::optional<QString> EmailMessage::value(QByteArrayView name) const
{
    const std::optional<QByteArray> raw = MIMEPart::header(m_headers, name);
    if (!raw)
        return std::nullopt;
    return MIMEPart::decodeEncodedWords(repairRawHeader(*raw));
}

QList<QPair<QString, QString>> EmailMessage::summaryHeaders() const
{
    static const char *const labels[] = {"From", "To", "Cc", "Date", "Subject"};
    QList<QPair<QString, QString>> rows;
    for (const char *label : labels)
        if (std::optional<QString> v = value(label))
            rows.append({QString::fromLatin1(label), *v});
    return rows;
}

QString EmailMessage::repairRawHeader(QByteArrayView value)
{
    return MailCharsets::headerText(value);
}
