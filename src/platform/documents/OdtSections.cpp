/*
 * Strips text:section wrappers from an ODT's content.xml and repacks the archive with the
 * rewritten content. The sections' children stay in place, and linked-section source elements are
 * dropped. unwrappedContent streams each token from a reader to a writer, leaving out the section
 * tags. unwrapped opens the zip, refuses content that declares entities, and copies every other
 * entry unchanged. Any open, read, parse or write failure yields nullopt.
 */
#include "OdtSections.h"

#include "platform/common/XmlEntities.h"
#include "ZipArchive.h"
#include "ZipWriter.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace OdtSections {

namespace {

const QString textNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

bool isSection(const QXmlStreamReader &reader)
{
    return reader.namespaceUri() == textNamespace && reader.name() == QLatin1String("section");
}

// A linked section's source and its DDE source describe where the content
// came from; they are not content.
bool isSectionSource(const QXmlStreamReader &reader)
{
    return reader.namespaceUri() == textNamespace
        && (reader.name() == QLatin1String("section-source") || reader.name() == QLatin1String("dde-source"));
}

} // namespace

std::optional<QByteArray> unwrappedContent(const QByteArray &content)
{
    // The byte search is a cheap early exit, and content that declares entities is left alone.
    if (!content.contains("section") || XmlEntities::declared(content))
        return std::nullopt;
    QXmlStreamReader reader(content);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    bool found = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && isSection(reader)) {
            found = true;
            // Only the tags are dropped; the children still stream through, so a section's
            // paragraphs end up in its parent element.
            continue;
        }
        if (reader.isEndElement() && isSection(reader))
            continue;
        if (reader.isStartElement() && isSectionSource(reader)) {
            // skipCurrentElement consumes the whole source subtree, including its end tag, so none
            // of it is written.
            reader.skipCurrentElement();
            continue;
        }
        // Stops before writing an invalid token; hasError then turns the failure into nullopt
        // below.
        if (reader.tokenType() == QXmlStreamReader::Invalid)
            break;
        writer.writeCurrentToken(reader);
    }
    // Also returns nullopt when the document held no section at all.
    if (reader.hasError() || !found)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> unwrapped(const QByteArray &odt, QString *refusal)
{
    ZipArchive archive;
    if (!archive.open(odt, nullptr))
        return std::nullopt;
    const std::optional<QByteArray> content = archive.read(QStringLiteral("content.xml"));
    if (!content)
        return std::nullopt;
    // Checked here as well so that refusal gets a reason; unwrappedContent alone returns nullopt
    // without one.
    if (XmlEntities::declared(*content)) {
        if (refusal)
            *refusal = XmlEntities::refusal();
        return std::nullopt;
    }
    const std::optional<QByteArray> rewritten = unwrappedContent(*content);
    if (!rewritten)
        return std::nullopt;
    ZipWriter writer;
    // The media type comes first and uncompressed, as the format asks.
    if (const std::optional<QByteArray> mimetype = archive.read(QStringLiteral("mimetype")))
        writer.add(QStringLiteral("mimetype"), *mimetype, true);
    for (const QString &name : archive.names()) {
        // Directory entries, whose names end in '/', are skipped, and mimetype was already written
        // first.
        if (name == QLatin1String("mimetype") || name.endsWith(QLatin1Char('/')))
            continue;
        if (name == QLatin1String("content.xml")) {
            writer.add(name, *rewritten);
            continue;
        }
        const std::optional<QByteArray> data = archive.read(name);
        // One unreadable entry aborts the whole rewrite instead of producing a partial archive.
        if (!data)
            return std::nullopt;
        writer.add(name, *data);
    }
    const QByteArray result = writer.finish();
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace OdtSections
