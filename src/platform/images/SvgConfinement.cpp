#include "platform/images/SvgConfinement.h"

#include "platform/common/XmlEntities.h"
#include "platform/images/RasterFormats.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SvgConfinement {

namespace {

constexpr qint64 largestEmbeddedPixels = 100'000'000;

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

// A data: URI's picture decoded by its raster decoder only, as a PNG data
// URI; empty when it is not a plain raster picture.
QString embeddedRaster(const QString &uri)
{
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QString header = uri.left(comma).toLower();
    const QByteArray payload = uri.mid(comma + 1).toLatin1();
    QByteArray bytes = header.endsWith(QLatin1String(";base64"))
                           ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                           : QByteArray::fromPercentEncoding(payload);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const QByteArray format = RasterFormats::sniff(&in);
    if (format.isEmpty())
        return {};
    QImageReader reader(&in, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > largestEmbeddedPixels)
        return {};
    const QImage image = reader.read();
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
    bool inStyle = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::DTD:
            // Editors write a plain document type; one that declares entities
            // is refused, and none is passed on.
            if (XmlEntities::declared(svg))
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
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
                } else if (!urlsStayInside(value)) {
                    continue;
                }
                writer.writeAttribute(attribute.qualifiedName().toString(), value);
            }
            inStyle = name == QLatin1String("style");
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            inStyle = false;
            break;
        case QXmlStreamReader::Characters:
            // A style sheet that reaches outside the drawing is left out whole.
            if (inStyle && !urlsStayInside(reader.text()))
                break;
            if (reader.isCDATA())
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
