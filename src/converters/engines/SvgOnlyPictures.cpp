/*
 * Counts Word-document pictures that have an SVG drawing but no bitmap reference. count maps the
 * file, opens it as a ZIP, and reads each body, header, footer, note or comment part up to 64 MiB.
 * countIn streams each part's XML and the totals are summed. A file that cannot be read or is not
 * a ZIP gives 0, and a part that fails to read adds nothing.
 */
#include "converters/engines/SvgOnlyPictures.h"

#include "platform/common/MappedFile.h"
#include "platform/documents/ZipArchive.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace SvgOnlyPictures {

namespace {

// The parts of a Word document that hold text and pictures.
bool holdsContent(const QString &name)
{
    // "word/header2.xml" and "word/header.xml" both match, since \d* allows no digit;
    // "word/document.xml.rels" does not.
    static const QRegularExpression parts(
        QStringLiteral(R"(^word/(?:document|header\d*|footer\d*|footnotes|endnotes|comments)\.xml$)"));
    return parts.match(name).hasMatch();
}

// A part larger than this is not looked into: LibreOffice is given only
// documents whose parts take far less.
constexpr qint64 largestPart = qint64(64) << 20;

qint64 countIn(const QByteArray &part)
{
    qint64 found = 0;
    bool inBlip = false;
    bool blipHasBitmap = false;
    bool counted = false;
    // Elements are matched by local name, so any namespace prefix counts. On malformed XML,
    // atEnd() turns true at the error, so only pictures before it are counted.
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("blip")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                inBlip = true;
                counted = false;
                blipHasBitmap = false;
                // A non-blank embed or link, such as embed="rId5", means a bitmap exists and the
                // picture is not counted; an empty or all-space value does not count as one.
                for (const QXmlStreamAttribute &attribute : attributes)
                    if ((attribute.name() == QLatin1String("embed") || attribute.name() == QLatin1String("link"))
                        && !attribute.value().trimmed().isEmpty())
                        blipHasBitmap = true;
            } else if (inBlip && !blipHasBitmap && !counted && xml.name() == QLatin1String("svgBlip")) {
                ++found;
                // counted keeps a blip holding several svgBlip elements at one picture.
                counted = true;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("blip")) {
            inBlip = false;
        }
    }
    return found;
}

} // namespace

qint64 count(const QString &path)
{
    const MappedFile file(path);
    if (!file.isReadable())
        return 0;
    ZipArchive zip;
    if (!zip.open(file.bytes(), nullptr))
        return 0;
    qint64 found = 0;
    for (const QString &name : zip.names()) {
        if (!holdsContent(name))
            continue;
        if (const std::optional<QByteArray> part = zip.read(name, largestPart))
            found += countIn(*part);
    }
    return found;
}

} // namespace SvgOnlyPictures
