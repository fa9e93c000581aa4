/*
 * Turns raw bytes into a plain-text document: decode picks the encoding, read fills the document
 * or reports why it could not. Only a named encoding can make decoding fail; the unnamed paths
 * always yield text.
 */
#include "TextReader.h"

#include "platform/common/CharsetDecoder.h"

#include <QStringDecoder>

QString TextReader::decode(const QByteArray &data, const QString &encoding, bool *ok)
{
    *ok = true;
    if (!encoding.isEmpty()) {
        QByteArray body = data;
        // A UTF-8 byte-order mark is dropped only when UTF-8 is named, so it does not become a
        // leading character of the text.
        if (body.startsWith("\xEF\xBB\xBF") && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            body.remove(0, 3);
        // Bytes that are not text in the named encoding fail the read rather
        // than turn into replacement characters.
        const auto text = CharsetDecoder::decodeStrict(body, encoding.trimmed().toLatin1());
        if (!text) {
            *ok = false;
            return {};
        }
        return *text;
    }
    if (const auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder dec(*bom);
        return dec(data);
    }
    if (CharsetDecoder::isValidUtf8(data))
        return QString::fromUtf8(data);
    // Latin-1 maps every byte to a character, so this fallback cannot fail.
    return QString::fromLatin1(data);
}

bool TextReader::read(const QByteArray &data, const QString &encoding, QTextDocument *doc, QString *error)
{
    bool ok = false;
    const QString text = decode(data, encoding, &ok);
    // The message tells an unknown encoding name apart from bytes that are invalid in a known one.
    if (!ok) {
        *error = CharsetDecoder::isKnown(encoding) ? QStringLiteral("the text is not valid %1").arg(encoding)
                                                   : QStringLiteral("unknown text encoding \"%1\"").arg(encoding);
        return false;
    }
    doc->setPlainText(text);
    return true;
}
