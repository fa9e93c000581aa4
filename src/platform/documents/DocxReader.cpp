/*
 * Reads an Office Open XML word-processing package held in memory. The zip is opened, the main
 * part is found through _rels/.rels, and its relationships, styles and numbering are read before
 * WordprocessingParser builds the body into the document and collects note references in
 * DocumentNotes. The footnote and endnote parts named by the relationships are then parsed and the
 * notes appended after the body. Every XML part goes through XmlParts, which drops a part that
 * declares entities and remembers it; read() checks refused() after each batch of reads and fails
 * with XmlEntities::refusal() rather than going on with parts missing.
 */
#include "DocxReader.h"

#include "DocumentNotes.h"
#include "SandboxedTextDocument.h"
#include "WordprocessingParser.h"
#include "platform/common/XmlEntities.h"
#include "ZipArchive.h"

#include <QDir>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// One entry of a .rels part; external is set for TargetMode="External", whose target is a URL
// rather than a part of the package.
struct Relationship {
    QString type;
    QString target;
    bool external = false;
};

// Maps each Relationship's Id to its type, target and mode; other elements are skipped. A repeated
// Id replaces the earlier entry, and on malformed XML the reader reaches its end and the entries
// read so far are kept.
QHash<QString, Relationship> readRelationships(const QByteArray &xml)
{
    QHash<QString, Relationship> rels;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("Relationship"))
            continue;
        const auto a = r.attributes();
        rels.insert(a.value(QLatin1String("Id")).toString(),
                    {a.value(QLatin1String("Type")).toString(), a.value(QLatin1String("Target")).toString(),
                     a.value(QLatin1String("TargetMode")) == QLatin1String("External")});
    }
    return rels;
}

// The target of the first internal relationship whose type ends with `suffix`.
QString partOfType(const QHash<QString, Relationship> &rels, QLatin1String suffix)
{
    // External relationships are passed over, since their target is not a part that can be read
    // from the zip.
    for (const Relationship &rel : rels)
        if (!rel.external && rel.type.endsWith(suffix))
            return rel.target;
    return {};
}

// The XML parts of a package, each refused when it declares entities.
class XmlParts
{
public:
    // Keeps a reference, so the ZipArchive must outlive this object.
    explicit XmlParts(const ZipArchive &zip) : m_zip(zip) {}
    // Returns nullopt both for a missing part and for a refused one; only refused() tells them
    // apart. The default cap is 256 MiB.
    std::optional<QByteArray> read(const QString &name, qint64 limit = 256 * 1024 * 1024)
    {
        std::optional<QByteArray> part = m_zip.read(name, limit);
        if (part && XmlEntities::declared(*part)) {
            // The flag is never reset, so one check after several reads catches a refusal in any
            // of them.
            m_refused = true;
            return std::nullopt;
        }
        return part;
    }
    bool refused() const { return m_refused; }

private:
    const ZipArchive &m_zip;
    bool m_refused = false;
};

// The main part named by the package relationships, normally word/document.xml.
QString mainPart(XmlParts &parts)
{
    // The package relationships part is capped at 4 MiB; a refusal here is also recorded and stops
    // read() after the main part is read.
    if (const auto rels = parts.read(QStringLiteral("_rels/.rels"), 4 * 1024 * 1024)) {
        QXmlStreamReader r(*rels);
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("Relationship"))
                continue;
            if (r.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument"))) {
                QString target = r.attributes().value(QLatin1String("Target")).toString();
                // Leading slashes are dropped so the name has the package-relative form passed to
                // the zip, e.g. "/word/document.xml" becomes "word/document.xml".
                while (target.startsWith(QLatin1Char('/')))
                    target.remove(0, 1);
                return target;
            }
        }
    }
    // Used when .rels is missing, refused, or names no officeDocument relationship.
    return QStringLiteral("word/document.xml");
}

} // namespace

bool DocxReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error)
{
    ZipArchive zip;
    // open() writes its own message into *error.
    if (!zip.open(data, error))
        return false;
    XmlParts parts(zip);
    const QString main = mainPart(parts);
    const auto document = parts.read(main);
    // Checked before the absence test because a refused part also comes back empty, and the
    // refusal is the message to report.
    if (parts.refused()) {
        *error = XmlEntities::refusal();
        return false;
    }
    if (!document) {
        *error = QStringLiteral("the document has no readable main part");
        return false;
    }
    // Splits the main part name; "word/document.xml" gives dir "word" and name "document.xml", so
    // its relationships are read from "word/_rels/document.xml.rels".
    const int slash = main.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? main.left(slash) : QString();
    const QString name = main.mid(slash + 1);
    const auto relsXml = parts.read(dir + QStringLiteral("/_rels/") + name + QStringLiteral(".rels"), 16 * 1024 * 1024);
    // Without a relationships part the map is empty and every link, image and notes lookup below
    // finds nothing.
    const QHash<QString, Relationship> rels = relsXml ? readRelationships(*relsXml) : QHash<QString, Relationship>();

    // A target starting with '/' is taken from the package root, anything else relative to the
    // main part's folder; cleanPath folds ".." so "../media/a.png" from "word" becomes
    // "media/a.png".
    auto partPath = [dir](const QString &target) {
        if (target.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(target.mid(1));
        return QDir::cleanPath(dir + QLatin1Char('/') + target);
    };

    WordprocessingParser::Hooks hooks;
    // An unknown relationship id yields an empty link target.
    hooks.linkTarget = [&rels](const QString &id) {
        const auto it = rels.constFind(id);
        return it == rels.constEnd() ? QString() : it->target;
    };
    // Image bytes are read straight from the zip, not through XmlParts, because they are not XML;
    // the cap is 64 MiB, and an unknown or external id yields an empty array so no URL is ever
    // fetched.
    hooks.imageData = [&rels, &zip, partPath](const QString &id) {
        const auto it = rels.constFind(id);
        if (it == rels.constEnd() || it->external)
            return QByteArray();
        return zip.read(partPath(it->target), 64 * 1024 * 1024).value_or(QByteArray());
    };
    // An unknown id is returned unchanged as the image name.
    hooks.imageName = [&rels](const QString &id) {
        const auto it = rels.constFind(id);
        return it == rels.constEnd() ? id : it->target;
    };
    WordprocessingParser parser(hooks);
    // Styles and numbering are looked up by fixed names beside the main part, not through its
    // relationships; either may be absent.
    const auto styles = parts.read(dir + QStringLiteral("/styles.xml"), 32 * 1024 * 1024);
    const auto numbering = parts.read(dir + QStringLiteral("/numbering.xml"), 32 * 1024 * 1024);
    // One check covers both reads above.
    if (parts.refused()) {
        *error = XmlEntities::refusal();
        return false;
    }
    // Both are handed to the parser before parseBody is called.
    if (styles)
        parser.parseStyles(*styles);
    if (numbering)
        parser.parseNumbering(*numbering);
    // Collects the notes the body refers to; parseNotes below adds their text, and appendTo places
    // it after the body.
    DocumentNotes notes;
    if (!parser.parseBody(*document, doc, &notes, error))
        return false;
    // The text of the notes the body refers to, from their own parts.
    const std::pair<const char *, DocumentNotes::Kind> noteParts[] = {
        {"/footnotes", DocumentNotes::Kind::Footnote}, {"/endnotes", DocumentNotes::Kind::Endnote}};
    // Footnotes are parsed before endnotes.
    for (const auto &[type, kind] : noteParts) {
        // The notes parts are found by the type suffix of an internal relationship of the main
        // part; a document without one skips that kind.
        const QString target = partOfType(rels, QLatin1String(type));
        if (target.isEmpty())
            continue;
        // A refusal stops the whole read, while a part that is merely absent is skipped.
        const auto xml = parts.read(partPath(target), 64 * 1024 * 1024);
        if (parts.refused()) {
            *error = XmlEntities::refusal();
            return false;
        }
        if (xml && !parser.parseNotes(*xml, kind, doc, &notes, error))
            return false;
    }
    // Called only after both kinds are parsed, so all notes are placed after the body in one step.
    notes.appendTo(doc);
    return true;
}
