#include "XmlEntities.h"

#include <QXmlStreamReader>

namespace XmlEntities {

bool declared(const QByteArray &xml)
{
    // Entities are declared in the document type declaration, which comes
    // before the first element; nothing is expanded up to there.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return !reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY"));
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

QString refusal()
{
    return QStringLiteral("the document declares XML entities, which documents of its kind never use");
}

} // namespace XmlEntities
