/*
 * Reads a Word 2003 XML document by running WordprocessingParser's passes over the same bytes in
 * order: styles, numbering, inline pictures, then the body. The image hook looks up the base64
 * pictures collected into the name-to-bytes map, and link targets pass through unchanged.
 */
#include "WordmlReader.h"

#include "DocumentNotes.h"
#include "SandboxedTextDocument.h"
#include "WordprocessingParser.h"
#include "platform/common/XmlEntities.h"

#include <QHash>

bool WordmlReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error)
{
    // Only the first 4096 bytes are searched for the root element's name.
    if (!data.left(4096).contains("wordDocument")) {
        *error = QStringLiteral("the file is not a Word XML document");
        return false;
    }
    if (XmlEntities::declared(data)) {
        *error = XmlEntities::refusal();
        return false;
    }
    QHash<QString, QByteArray> pictures;
    WordprocessingParser::Hooks hooks;
    hooks.linkTarget = [](const QString &dest) { return dest; };
    hooks.imageData = [&pictures](const QString &name) { return pictures.value(name); };
    WordprocessingParser parser(hooks);
    // Styles and numbering must be read before the body, since the body consults them as each
    // paragraph finishes.
    parser.parseStyles(data);
    parser.parseNumbering(data);
    parser.collectBinData(data, &pictures);
    // Notes are written where they are referenced; they go after the body.
    DocumentNotes notes;
    if (!parser.parseBody(data, doc, &notes, error))
        return false;
    notes.appendTo(doc);
    return true;
}
