#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// HTML with the charset it declares (byte-order mark or meta tag, else UTF-8).
class HtmlReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error,
                     const QString &fallbackCharset = QString());
    static QString decode(const QByteArray &data, const QString &fallbackCharset);
};
