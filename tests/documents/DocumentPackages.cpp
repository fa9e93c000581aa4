/*
 * Wraps a markup fragment in the smallest package each word-processing format accepts. docx and
 * odt are zipped with ZipWriter; Word 2003 XML is a single string. The root elements and namespace
 * declarations are added here, so callers supply only what goes inside the body and the optional
 * parts. docx adds its footnotes, endnotes and numbering parts only when given. It registers each
 * part in both the content types and the document relationships as the part is written, which
 * keeps the three in step.
 */
#include "DocumentPackages.h"

#include "platform/documents/ZipWriter.h"

namespace DocumentPackages {

namespace {

// Declared on the root of every docx part, so fragments may use any of these prefixes without
// declaring them.
const QByteArray WordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// Each relationship type is this prefix plus a name, for example "footnotes" or "officeDocument".
const QByteArray RelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

} // namespace

QByteArray docx(const QByteArray &body, const QByteArray &footnotes, const QByteArray &endnotes,
                const QByteArray &numbering)
{
    ZipWriter zip;
    // Left open here and closed only after the optional parts, because each part appends its own
    // Override.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Empty content means the part is absent: nothing is zipped, and no Override or Relationship
    // is added. name serves at once as the file name, the content-type suffix, the relationship Id
    // (rIdfootnotes) and the type suffix, so only names for which all four line up can be passed.
    auto part = [&](const QByteArray &name, const QByteArray &root, const QByteArray &inside) {
        if (inside.isEmpty())
            return;
        // For example, "footnotes" writes word/footnotes.xml with a w:footnotes root, carrying the
        // full namespace list, around inside.
        zip.add("word/" + name + ".xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:" + root + ' ' + WordNamespaces + '>'
                                             + inside + "</w:" + root + '>');
        types += "<Override PartName=\"/word/" + name + ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml." + name + "+xml\"/>";
        rels += "<Relationship Id=\"rId" + name + "\" Type=\"" + RelationshipTypes + name + "\" Target=\"" + name + ".xml\"/>";
    };
    part("footnotes", "footnotes", footnotes);
    part("endnotes", "endnotes", endnotes);
    part("numbering", "numbering", numbering);
    types += "</Types>";
    rels += "</Relationships>";
    // The content types and relationships are zipped only after every optional part has added to
    // them, so these entries follow the parts in the archive.
    zip.add("[Content_Types].xml", types);
    zip.add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + RelationshipTypes + "officeDocument\" "
                           "Target=\"word/document.xml\"/></Relationships>");
    zip.add("word/_rels/document.xml.rels", rels);
    zip.add("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + WordNamespaces
                                     + "><w:body>" + body + "</w:body></w:document>");
    return zip.finish();
}

QByteArray wordml(const QByteArray &body, const QByteArray &lists)
{
    // No zip here: the whole document is one XML file, and w:lists is left out when lists is
    // empty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?mso-application progid=\"Word.Document\"?>"
           "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
           "xmlns:wx=\"http://schemas.microsoft.com/office/word/2003/auxHint\" "
           "xmlns:aml=\"http://schemas.microsoft.com/aml/2001/core\" xmlns:v=\"urn:schemas-microsoft-com:vml\">"
           + (lists.isEmpty() ? QByteArray() : "<w:lists>" + lists + "</w:lists>")
           + "<w:body>" + body + "</w:body></w:wordDocument>";
}

QByteArray odt(const QByteArray &body, const QByteArray &automaticStyles)
{
    ZipWriter zip;
    // ODF requires the mimetype entry to come first in the archive, so it is added before any
    // other. It is the only entry given the third argument.
    zip.add("mimetype", "application/vnd.oasis.opendocument.text", true);
    // The manifest lists only the package root and content.xml; no styles.xml or meta.xml is
    // written.
    zip.add("META-INF/manifest.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
            "</manifest:manifest>");
    // automaticStyles is always wrapped, so an empty one still leaves an empty
    // office:automatic-styles element.
    zip.add("content.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\">"
            "<office:automatic-styles>" + automaticStyles + "</office:automatic-styles>"
            "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>");
    return zip.finish();
}

} // namespace DocumentPackages
