#include "XmlEntities.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace XmlEntities {

namespace {

constexpr int mostPlainEntities = 64;
constexpr qint64 mostExpandedBytes = 64 * 1024;

struct Prolog {
    bool hasDtd = false;
    QString dtd;  // the document type declaration without its comments
    QXmlStreamEntityDeclarations entities;
};

// Entities are declared in the document type declaration, which comes
// before the first element; nothing is expanded up to there.
Prolog prologOf(const QByteArray &xml)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return {true, reader.text().toString().remove(comment), reader.entityDeclarations()};
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return {};
        default:
            break;
        }
    }
    return {};
}

} // namespace

bool declared(const QByteArray &xml)
{
    const Prolog prolog = prologOf(xml);
    return !prolog.entities.isEmpty() || prolog.dtd.contains(QLatin1String("<!ENTITY"));
}

bool plainStrings(const QByteArray &xml)
{
    const Prolog prolog = prologOf(xml);
    if (!prolog.hasDtd)
        return prolog.entities.isEmpty();
    const qsizetype open = prolog.dtd.indexOf(QLatin1Char('['));
    const qsizetype close = prolog.dtd.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < open)
        return prolog.entities.isEmpty() && !prolog.dtd.contains(QLatin1String("<!ENTITY"));
    // UTF-16 text would hide its references from the count below.
    if (xml.contains('\0'))
        return false;

    // The subset is plain declarations and blanks, nothing else.
    static const QRegularExpression plain(
        QStringLiteral(R"re(<!ENTITY\s+([A-Za-z_][A-Za-z0-9._-]*)\s+(?:"([^"&%<]*)"|'([^'&%<]*)')\s*>)re"));
    QString rest = prolog.dtd.mid(open + 1, close - open - 1);
    QHash<QString, QString> values;
    for (auto it = plain.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(match.captured(1), match.hasCaptured(2) ? match.captured(2) : match.captured(3));
    }
    rest.remove(plain);
    if (!rest.trimmed().isEmpty() || values.size() > mostPlainEntities || prolog.entities.size() != values.size())
        return false;
    // What the parser makes of them is what was read here.
    for (const QXmlStreamEntityDeclaration &entity : prolog.entities) {
        const auto value = values.constFind(entity.name().toString());
        if (value == values.cend() || *value != entity.value() || !entity.systemId().isEmpty()
            || !entity.publicId().isEmpty() || !entity.notationName().isEmpty())
            return false;
    }

    qint64 expanded = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray reference = '&' + it.key().toLatin1() + ';';
        expanded += xml.count(reference) * qint64(it.value().toUtf8().size());
        if (expanded > mostExpandedBytes)
            return false;
    }
    return true;
}

QString refusal()
{
    return QStringLiteral("the document declares XML entities, which documents of its kind never use");
}

} // namespace XmlEntities
