#include "platform/images/SvgConfinement.h"

#include "platform/common/DataUri.h"
#include "platform/common/XmlEntities.h"
#include "platform/images/EmbeddedPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace SvgConfinement {

namespace {

// True when every url(…) in `text` points inside the drawing (#id).
bool urlsStayInside(QStringView text)
{
    static const QRegularExpression url(QStringLiteral(R"(url\s*\(\s*['"]?\s*([^'")\s]*))"),
                                        QRegularExpression::CaseInsensitiveOption);
    auto it = url.globalMatch(text);
    while (it.hasNext()) {
        if (!it.next().captured(1).startsWith(QLatin1Char('#')))
            return false;
    }
    return !text.contains(QLatin1String("@import"), Qt::CaseInsensitive);
}

// A style sheet or style attribute without its comments and without each
// declaration or rule that reaches outside the drawing; the rest stays. A
// declaration written with escapes is left out too, since an escape can
// spell "url".
QString confinedCss(QStringView css)
{
    QString result;
    QString piece;  // the declaration or selector being read
    QChar quote;
    int depth = 0;  // parentheses
    auto endPiece = [&](QChar delimiter) {
        if (urlsStayInside(piece) && !piece.contains(QLatin1Char('\\')))
            result += piece;
        else if (delimiter == QLatin1Char('{'))
            result += QStringLiteral("@left-out");  // an at-rule nobody knows: its block is skipped
        if (!delimiter.isNull())
            result += delimiter;
        piece.clear();
    };
    for (qsizetype i = 0; i < css.size(); ++i) {
        const QChar c = css[i];
        if (!quote.isNull()) {
            piece += c;
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && i + 1 < css.size())
                piece += css[++i];
        } else if (c == QLatin1Char('/') && i + 1 < css.size() && css[i + 1] == QLatin1Char('*')) {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? css.size() : end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            piece += c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            piece += c;
        } else if (c == QLatin1Char(')')) {
            depth = std::max(0, depth - 1);
            piece += c;
        } else if (depth == 0 && (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}'))) {
            endPiece(c);
        } else {
            piece += c;
        }
    }
    endPiece(QChar());
    return result;
}

// A data: URI's picture decoded by its raster decoder only, within the
// limits of every embedded picture, as a PNG data URI; empty when it is not
// a plain raster picture or passes a limit.
QString embeddedRaster(const QString &uri)
{
    const std::optional<DataUri> data = DataUri::read(uri);
    if (!data)
        return {};
    const QImage image = EmbeddedPicture::decodeRaster(data->bytes).value_or(QImage());
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

bool declaresSvg(const QString &nameOrType)
{
    const QString lower = nameOrType.trimmed().toLower();
    return lower == QLatin1String("image/svg+xml") || lower.endsWith(QLatin1String(".svg"));
}

std::optional<QByteArray> confine(const QByteArray &svg)
{
    QXmlStreamReader reader(svg);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    // A style sheet is checked whole: the reader may hand its text over in
    // pieces (around an entity or a CDATA section), and a piece alone could
    // hide half a url(). Qt reads all text inside the style element as the
    // sheet, also text after an element within it, so such elements are left
    // out and the sheet ends only with the style element's own end.
    int styleDepth = 0;
    QString styleText;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::DTD:
            // Editors write a plain document type, some with names for their
            // namespaces, which the reader expands; one that declares other
            // entities is refused, and none is passed on.
            if (XmlEntities::declared(svg) && !XmlEntities::plainStrings(svg))
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (styleDepth > 0) {
                ++styleDepth;
                break;
            }
            const QString name = reader.name().toString();
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations())
                writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                            : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                      ns.namespaceUri().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                QString value = attribute.value().toString();
                if (attribute.name() == QLatin1String("href")) {
                    const QString target = value.trimmed();
                    // A picture is drawn from its data only; other links
                    // may name a part of the drawing.
                    if (name == QLatin1String("image"))
                        value = target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ? embeddedRaster(target)
                                                                                              : QString();
                    else if (!target.startsWith(QLatin1Char('#')))
                        value.clear();
                    if (value.isEmpty())
                        continue;
                } else if (attribute.name() == QLatin1String("style")) {
                    value = confinedCss(value);
                } else if (!urlsStayInside(value)) {
                    continue;
                }
                writer.writeAttribute(attribute.qualifiedName().toString(), value);
            }
            if (name == QLatin1String("style"))
                styleDepth = 1;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (styleDepth > 1) {
                --styleDepth;
                break;
            }
            if (styleDepth == 1 && !styleText.isEmpty())
                writer.writeCharacters(confinedCss(styleText));
            styleText.clear();
            styleDepth = 0;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // A style sheet keeps what stays inside the drawing.
            if (styleDepth > 0)
                styleText += reader.text();
            else if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default: // comments and processing instructions are left out
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    writer.writeEndDocument();
    return result;
}

} // namespace SvgConfinement
