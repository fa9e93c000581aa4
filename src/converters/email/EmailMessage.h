#pragma once

#include "converters/email/MIMEPart.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The header view of a whole message: decoded values of the root's headers.
class EmailMessage {
public:
    explicit EmailMessage(QList<MIMEHeader> headers) : m_headers(std::move(headers)) {}

    const QList<MIMEHeader> &headers() const { return m_headers; }

    // The decoded value of the first header of that name (any case).
    std::optional<QString> value(QByteArrayView name) const;
    // (label, value) for the present ones of From, To, Cc, Date, Subject.
    QList<QPair<QString, QString>> summaryHeaders() const;

    // A raw header value as text, read as UTF-8 where it is valid UTF-8.
    static QString repairRawHeader(QByteArrayView value);

private:
    QList<MIMEHeader> m_headers;
};
