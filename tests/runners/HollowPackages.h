/*
 * Builds zip packages of each office and e-book kind whose one bulky part repeats a small unit
 * until it nears a requested unpacked size, then lets a test rewrite fields of the finished
 * archive in place. `package` makes the archive with ZipWriter. `withEndRecord` and
 * `withDeclaredSize` patch its bytes afterwards, so they must be called on the result of `finish`.
 * `mainPart` names the bulky part that `package` writes, which is the name `withDeclaredSize`
 * matches against the central directory.
 */
#pragma once

// Office documents and e-books packed as zips, a few hundred kilobytes each,
// whose one part of generated text unpacks to far more than that: what an
// engine reading a package's parts whole would take into memory.
#include "platform/documents/ZipWriter.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace HollowPackages {

// A package of `kind` (docx, odt, xlsx, pptx or epub) whose main part holds
// `unpackedBytes` of a repeated paragraph, row or slide text.
inline QByteArray package(const QString &kind, qint64 unpackedBytes)
{
    // Whole copies only, by integer division, so the part falls short of `unpackedBytes` by less
    // than one unit. The docx paragraph is 54 bytes, so 1,000,000 requested gives 18518 copies, or
    // 999,972 bytes. A request below one unit gives an empty body.
    auto repeated = [&](const QByteArray &unit) { return unit.repeated(int(unpackedBytes / unit.size())); };
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Left open on purpose: each OOXML kind appends its own Override elements and the closing
    // `</Types>`.
    const QByteArray ooxmlTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                  "<Default Extension=\"rels\" ContentType=\"application/"
                                  "vnd.openxmlformats-package.relationships+xml\"/>";
    // The package-level relationship that points a reader at the kind's main part, always as
    // `rId1`.
    auto ooxmlRels = [&](const QByteArray &target) {
        return xml + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/officeDocument\" Target=\"" + target + "\"/></Relationships>";
    };
    ZipWriter zip;
    if (kind == "docx") {
        zip.add("[Content_Types].xml", xml + ooxmlTypes + "<Override PartName=\"/word/document.xml\" ContentType=\""
                                             "application/vnd.openxmlformats-officedocument.wordprocessingml."
                                             "document.main+xml\"/></Types>");
        zip.add("_rels/.rels", ooxmlRels("word/document.xml"));
        zip.add("word/document.xml",
                xml + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                    + repeated("<w:p><w:r><w:t>All work and no play.</w:t></w:r></w:p>") + "</w:body></w:document>");
    } else if (kind == "xlsx") {
        // The workbook itself is small. It reaches the bulky sheet only through its own
        // relationship file, added below.
        zip.add("[Content_Types].xml", xml + ooxmlTypes + "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
                                             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
                                             "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
                                             "ContentType=\"application/vnd.openxmlformats-officedocument."
                                             "spreadsheetml.worksheet+xml\"/></Types>");
        zip.add("_rels/.rels", ooxmlRels("xl/workbook.xml"));
        zip.add("xl/workbook.xml",
                xml + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\""
                      "http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
                      "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        zip.add("xl/_rels/workbook.xml.rels",
                xml + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
        zip.add("xl/worksheets/sheet1.xml",
                xml + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                    + repeated("<row><c t=\"inlineStr\"><is><t>All work and no play.</t></is></c></row>")
                    + "</sheetData></worksheet>");
    } else if (kind == "pptx") {
        zip.add("[Content_Types].xml", xml + ooxmlTypes + "<Override PartName=\"/ppt/presentation.xml\" ContentType=\""
                                             "application/vnd.openxmlformats-officedocument.presentationml."
                                             "presentation.main+xml\"/></Types>");
        zip.add("_rels/.rels", ooxmlRels("ppt/presentation.xml"));
        // Holds repeated extension lists rather than slides, so the bulk is in the presentation
        // part itself and no slide parts exist.
        zip.add("ppt/presentation.xml",
                xml + "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                    + repeated("<p:extLst><p:ext uri=\"All work and no play.\"/></p:extLst>") + "</p:presentation>");
    } else if (kind == "odt") {
        // Added before any other entry, since an OpenDocument or EPUB container expects `mimetype`
        // as its first file.
        zip.add("mimetype", "application/vnd.oasis.opendocument.text", true);
        zip.add("META-INF/manifest.xml",
                xml + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/"
                      "vnd.oasis.opendocument.text\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
                      "manifest:media-type=\"text/xml\"/><manifest:file-entry manifest:full-path=\"styles.xml\" "
                      "manifest:media-type=\"text/xml\"/></manifest:manifest>");
        zip.add("styles.xml", xml + "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:"
                                    "office:1.0\" office:version=\"1.2\"><office:styles/></office:document-styles>");
        zip.add("content.xml",
                xml + "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                    + repeated("<text:p>All work and no play.</text:p>")
                    + "</office:text></office:body></office:document-content>");
    } else if (kind == "epub") {
        zip.add("mimetype", "application/epub+zip", true);
        zip.add("META-INF/container.xml",
                xml + "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                      "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
                      "</rootfiles></container>");
        zip.add("content.opf",
                xml + "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
                      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">hollow"
                      "</dc:identifier><dc:title>Hollow</dc:title><dc:language>en</dc:language></metadata>"
                      "<manifest><item id=\"text\" href=\"text.xhtml\" media-type=\"application/xhtml+xml\"/>"
                      "</manifest><spine><itemref idref=\"text\"/></spine></package>");
        zip.add("text.xhtml", xml + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Hollow</title></head>"
                                    "<body>" + repeated("<p>All work and no play.</p>") + "</body></html>");
    }
    // For a `kind` outside the five, no entries are added, and the result is an archive with no
    // parts.
    return zip.finish();
}

// How a package's end record is altered: both disk numbers set to 1 (a
// multi-disk archive, which libzip will not open), or a comment length
// stated with no comment after it.
enum class EndRecord { multiDisk, promisedComment };

inline QByteArray withEndRecord(QByteArray zip, EndRecord alteration)
{
    // Offsets below are within the end-of-central-directory record. At 4 and 6 are this disk's
    // number and the disk where the central directory starts. At 20 is the comment length; no
    // bytes are appended after it.
    const qsizetype at = zip.lastIndexOf("PK\x05\x06");
    if (alteration == EndRecord::multiDisk) {
        qToLittleEndian<quint16>(1, zip.data() + at + 4);
        qToLittleEndian<quint16>(1, zip.data() + at + 6);
    } else {
        qToLittleEndian<quint16>(5, zip.data() + at + 20);
    }
    return zip;
}

// The package `zip` with its part `part` declaring `declared` bytes of
// content in both its local and its central header, whatever it inflates to.
inline QByteArray withDeclaredSize(QByteArray zip, const QByteArray &part, quint32 declared)
{
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    // The central directory's starting offset, read from offset 16 of the end record.
    qsizetype at = qFromLittleEndian<quint32>(zip.constData() + end + 16);
    // Walks the central headers in order. It stops at the end record or at the first bytes that
    // are not a central header signature.
    while (at + 46 <= end && zip.mid(at, 4) == "PK\x01\x02") {
        // At 28, 30 and 32 are the name, extra-field and comment lengths. A header spans 46 fixed
        // bytes plus those three.
        const qsizetype nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, nameLength) == part) {
            // Only the uncompressed size changes, at offset 24 of the central header. The
            // compressed size and CRC stay as written, so the part still inflates to its real
            // length. If no entry matches `part`, the archive comes back unchanged.
            qToLittleEndian<quint32>(declared, zip.data() + at + 24);
            // Offset 42 of the central header holds the local header's offset. The local header
            // keeps its own uncompressed size at 22.
            qToLittleEndian<quint32>(declared, zip.data() + qFromLittleEndian<quint32>(zip.constData() + at + 42) + 22);
        }
        at += 46 + nameLength + qFromLittleEndian<quint16>(zip.constData() + at + 30)
              + qFromLittleEndian<quint16>(zip.constData() + at + 32);
    }
    return zip;
}

// The name of the part of a package of `kind` that holds its bulk.
inline QByteArray mainPart(const QString &kind)
{
    // Any kind not listed falls through to the EPUB part name.
    if (kind == "docx")
        return "word/document.xml";
    if (kind == "xlsx")
        return "xl/worksheets/sheet1.xml";
    if (kind == "pptx")
        return "ppt/presentation.xml";
    if (kind == "odt")
        return "content.xml";
    return "text.xhtml";
}

} // namespace HollowPackages
