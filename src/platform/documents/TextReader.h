#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>

// Plain text: the given encoding (the read fails when the bytes are not valid
// in it), else a byte-order mark, else UTF-8 when the bytes are valid UTF-8,
// else Latin-1.
class TextReader
{
public:
    static bool read(const QByteArray &data, const QString &encoding, QTextDocument *doc, QString *error);
    static QString decode(const QByteArray &data, const QString &encoding, bool *ok);
};
