/*
 * Turns a QTextDocument into an OpenDocument text package held in memory. Writer walks the frame
 * tree from the root: frame and item dispatch nested frames, tables and blocks; block writes each
 * paragraph or heading inside the open list; and text, image and note write its contents. Styles,
 * list formats and pictures are only collected during that walk, under generated names, so run
 * writes the body first and the automatic styles, manifest and picture files afterwards. Note
 * content is laid out before the walk, skipped where it stands in the root frame and written at
 * each note reference instead.
 */
#include "OdtWriter.h"

#include "DocumentImages.h"
#include "DocumentNotes.h"
#include "ListNumbering.h"
#include "ZipWriter.h"

#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamWriter>

#include <vector>

namespace {

// namespaces() binds these URIs to the prefixes that the style XML built as plain strings in
// automaticStyles, and the literal body tag in run, spell out, so a prefix changed there must
// change here too.
const QString Office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString Style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString Text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString Table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString Draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString Fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString XLink = QStringLiteral("http://www.w3.org/1999/xlink");
const QString Svg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");

void namespaces(QXmlStreamWriter &x)
{
    x.writeNamespace(Office, QStringLiteral("office"));
    x.writeNamespace(Style, QStringLiteral("style"));
    x.writeNamespace(Text, QStringLiteral("text"));
    x.writeNamespace(Table, QStringLiteral("table"));
    x.writeNamespace(Draw, QStringLiteral("draw"));
    x.writeNamespace(Fo, QStringLiteral("fo"));
    x.writeNamespace(XLink, QStringLiteral("xlink"));
    x.writeNamespace(Svg, QStringLiteral("svg"));
}

// Lengths in points with two decimals, as the style attributes take them: 13.5 gives "13.50pt".
QString pt(double v)
{
    return QString::number(v, 'f', 2) + QStringLiteral("pt");
}

// The style, list and picture tables fill up during the body walk and are read back when run
// assembles the package files.
class Writer
{
public:
    // m_body is declared before m_x, so it already exists when m_x is pointed at it; all body XML
    // accumulates there.
    explicit Writer(const QTextDocument &doc) : m_doc(doc), m_x(&m_body) {}
    QByteArray run(bool *ok);

private:
    void frame(const QTextFrame *f);
    // One child of a frame or table cell: a nested frame or table, or a block.
    void item(const QTextFrame::iterator &it);
    void table(const QTextTable *t);
    void block(const QTextBlock &b);
    void closeList();
    void text(const QString &s);
    QString textStyle(const QTextCharFormat &f);
    QString paraStyle(const QTextBlockFormat &f);
    void image(const QTextImageFormat &f);
    void note(int key, const QString &mark);
    QByteArray automaticStyles() const;

    const QTextDocument &m_doc;
    QByteArray m_body;
    QXmlStreamWriter m_x;
    // Keyed by the attribute string textStyle builds, so runs with equal formatting share one T
    // name.
    QHash<QString, QString> m_textStyles;   // properties key -> name
    // Keyed by parent style name plus attributes; the values are P names.
    QHash<QString, QString> m_paraStyles;
    // m_paraDefs holds "parent|attributes", which automaticStyles splits again at the bar.
    std::vector<std::pair<QString, QString>> m_textDefs, m_paraDefs; // name, properties XML
    // List styles in the order first met; the position gives the L number.
    std::vector<std::pair<QString, QTextListFormat>> m_listStyles;
    // Kept per QTextList, so a list resumed after other content reuses its name and continues its
    // numbering.
    QHash<const QTextList *, QString> m_listNames;
    // The list whose text:list element is open in m_x; null when none is.
    const QTextList *m_openList = nullptr;
    // Package path and PNG bytes of each distinct picture, also listed in the manifest.
    std::vector<std::pair<QString, QByteArray>> m_pictures;
    // Image name to package path, so a picture used twice is stored once.
    QHash<QString, QString> m_pictureNames;
    // Count of tables written so far, used to number their names.
    int m_tables = 0;
    // Notes: the paragraphs and tables of each, by key, written where the
    // note is referenced.
    DocumentNotes::Layout m_notes;
    // True while a note body is written; it stops nested note elements and skips label fragments.
    bool m_inNote = false;
};

// Collects the character properties that are set as an attribute string and returns the shared
// automatic style for it, or an empty name when nothing is set so that block writes no span. Bold
// means any weight from DemiBold up. Example: the first bold italic run creates T1 holding both
// attribute groups; every later run with the same string gets T1 again.
QString Writer::textStyle(const QTextCharFormat &f)
{
    QString props;
    if (f.fontWeight() >= QFont::DemiBold)
        props += QStringLiteral(" fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"");
    if (f.fontItalic())
        props += QStringLiteral(" fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"");
    if (f.fontUnderline())
        props += QStringLiteral(" style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\"");
    if (f.fontStrikeOut())
        props += QStringLiteral(" style:text-line-through-style=\"solid\"");
    if (f.fontPointSize() > 0)
        props += QStringLiteral(" fo:font-size=\"%1\"").arg(pt(f.fontPointSize()));
    // Only the first family is written, HTML-escaped so quotes and ampersands stay inside the
    // attribute value.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        props += QStringLiteral(" fo:font-family=\"%1\"").arg(families.first().toHtmlEscaped());
    if (f.foreground().style() != Qt::NoBrush)
        props += QStringLiteral(" fo:color=\"%1\"").arg(f.foreground().color().name());
    if (f.background().style() != Qt::NoBrush)
        props += QStringLiteral(" fo:background-color=\"%1\"").arg(f.background().color().name());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        props += QStringLiteral(" style:text-position=\"super 58%\"");
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        props += QStringLiteral(" style:text-position=\"sub 58%\"");
    if (props.isEmpty())
        return {};
    QString name = m_textStyles.value(props);
    if (name.isEmpty()) {
        // Names follow creation order: the n-th distinct attribute string becomes Tn.
        name = QStringLiteral("T%1").arg(m_textDefs.size() + 1);
        m_textStyles.insert(props, name);
        m_textDefs.emplace_back(name, props);
    }
    return name;
}

// Unlike textStyle this always returns a style, since every paragraph needs a parent: levels 1 to
// 6 derive from Heading_20_n, defined in styles.xml by run, anything else from Standard. A centred
// level-2 heading met first gives the key Heading_20_2 followed by the text-align attribute, and
// the name P1.
QString Writer::paraStyle(const QTextBlockFormat &f)
{
    QString props;
    // Only horizontal bits count; centre wins over right and right over justify, while left or no
    // alignment adds nothing.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) props += QStringLiteral(" fo:text-align=\"center\"");
    else if (a & Qt::AlignRight) props += QStringLiteral(" fo:text-align=\"end\"");
    else if (a & Qt::AlignJustify) props += QStringLiteral(" fo:text-align=\"justify\"");
    if (f.leftMargin() > 0) props += QStringLiteral(" fo:margin-left=\"%1\"").arg(pt(f.leftMargin()));
    if (f.rightMargin() > 0) props += QStringLiteral(" fo:margin-right=\"%1\"").arg(pt(f.rightMargin()));
    // The indent may be negative, as for a hanging first line, so any nonzero value is written.
    if (f.textIndent() != 0) props += QStringLiteral(" fo:text-indent=\"%1\"").arg(pt(f.textIndent()));
    if (f.topMargin() > 0) props += QStringLiteral(" fo:margin-top=\"%1\"").arg(pt(f.topMargin()));
    if (f.bottomMargin() > 0) props += QStringLiteral(" fo:margin-bottom=\"%1\"").arg(pt(f.bottomMargin()));
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) props += QStringLiteral(" fo:break-before=\"page\"");
    const int heading = f.headingLevel();
    const QString parent = heading > 0 && heading <= 6 ? QStringLiteral("Heading_20_%1").arg(heading) : QStringLiteral("Standard");
    const QString key = parent + props;
    QString name = m_paraStyles.value(key);
    if (name.isEmpty()) {
        name = QStringLiteral("P%1").arg(m_paraDefs.size() + 1);
        m_paraStyles.insert(key, name);
        // The bar separates parent and attributes; neither part can contain one, so
        // automaticStyles splits at the first bar.
        m_paraDefs.emplace_back(name, parent + QLatin1Char('|') + props);
    }
    return name;
}

// Writes a fragment's characters as ODF text, where runs of spaces would otherwise collapse: the
// first space of a run stays a character and the rest become one text:s element carrying their
// count. Example: "a" and four spaces then "b" writes "a ", then text:s with c=3, then "b". Tabs
// and line breaks become empty elements.
void Writer::text(const QString &s)
{
    QString run;
    int spaces = 0;
    // Pending characters must be written before any element, or they would land after it.
    auto flush = [&]() {
        if (!run.isEmpty()) {
            m_x.writeCharacters(run);
            run.clear();
        }
    };
    for (QChar c : s) {
        if (c == QLatin1Char(' ')) {
            ++spaces;
            continue;
        }
        if (spaces) {
            // One space is kept as is; further ones need text:s.
            run += QLatin1Char(' ');
            if (spaces > 1) {
                flush();
                m_x.writeEmptyElement(Text, QStringLiteral("s"));
                m_x.writeAttribute(Text, QStringLiteral("c"), QString::number(spaces - 1));
            }
            spaces = 0;
        }
        if (c == QLatin1Char('\t')) {
            flush();
            m_x.writeEmptyElement(Text, QStringLiteral("tab"));
        } else if (c == QChar::LineSeparator || c == QLatin1Char('\n')) {
            flush();
            m_x.writeEmptyElement(Text, QStringLiteral("line-break"));
        } else if (c == QChar::ObjectReplacementCharacter || c.unicode() < 0x20) {
            continue;
        } else {
            run += c;
        }
    }
    // Trailing spaces follow the same rule at the end of the string.
    if (spaces) {
        run += QLatin1Char(' ');
        if (spaces > 1) {
            flush();
            m_x.writeEmptyElement(Text, QStringLiteral("s"));
            m_x.writeAttribute(Text, QStringLiteral("c"), QString::number(spaces - 1));
        }
    }
    flush();
}

// Writes a picture as an inline draw:frame, storing each image name once as PNG under
// Pictures/imageN.png. An image that DocumentImages cannot find is left out without a trace.
void Writer::image(const QTextImageFormat &f)
{
    const QImage img = DocumentImages::find(m_doc, f.name());
    if (img.isNull())
        return;
    QString file = m_pictureNames.value(f.name());
    if (file.isEmpty()) {
        const QByteArray png = DocumentImages::png(img);
        file = QStringLiteral("Pictures/image%1.png").arg(m_pictures.size() + 1);
        m_pictures.emplace_back(file, png);
        m_pictureNames.insert(f.name(), file);
    }
    // The size comes from the format when set, otherwise from the image's pixels, scaled by 0.75
    // to turn pixels at 96 per inch into points: 200 pixels become 150.00pt.
    const double w = (f.width() > 0 ? f.width() : img.width()) * 0.75;
    const double h = (f.height() > 0 ? f.height() : img.height()) * 0.75;
    m_x.writeStartElement(Draw, QStringLiteral("frame"));
    // Anchoring as a character keeps the picture inside the line of text.
    m_x.writeAttribute(Text, QStringLiteral("anchor-type"), QStringLiteral("as-char"));
    m_x.writeAttribute(Svg, QStringLiteral("width"), pt(w));
    m_x.writeAttribute(Svg, QStringLiteral("height"), pt(h));
    m_x.writeEmptyElement(Draw, QStringLiteral("image"));
    m_x.writeAttribute(XLink, QStringLiteral("href"), file);
    m_x.writeAttribute(XLink, QStringLiteral("type"), QStringLiteral("simple"));
    m_x.writeAttribute(XLink, QStringLiteral("show"), QStringLiteral("embed"));
    m_x.writeAttribute(XLink, QStringLiteral("actuate"), QStringLiteral("onLoad"));
    m_x.writeEndElement();
}

// Only one list level is tracked, so nested QTextLists come out as separate, flat text:list
// elements, each with its own style.
void Writer::closeList()
{
    if (m_openList) {
        m_x.writeEndElement(); // text:list
        m_openList = nullptr;
    }
}

// Writes one block as text:p or text:h, inside a list item when it belongs to a list. A change of
// list closes the open one; a list met for the first time gets a new style Ln and an xml:id, and
// one met again after other content opens a new text:list that continues it by that id. Example:
// items of L1, a plain paragraph, then more items of L1 give two text:list elements, the second
// with continue-list="listL1".
void Writer::block(const QTextBlock &b)
{
    const QTextList *list = b.textList();
    if (list != m_openList) {
        closeList();
        if (list) {
            QString name = m_listNames.value(list);
            if (name.isEmpty()) {
                name = QStringLiteral("L%1").arg(m_listStyles.size() + 1);
                m_listStyles.emplace_back(name, list->format());
                m_listNames.insert(list, name);
                m_x.writeStartElement(Text, QStringLiteral("list"));
                m_x.writeAttribute(QStringLiteral("xml:id"), QStringLiteral("list") + name);
                m_x.writeAttribute(Text, QStringLiteral("style-name"), name);
            } else {
                // The same list again after other content: its numbering goes on.
                m_x.writeStartElement(Text, QStringLiteral("list"));
                m_x.writeAttribute(Text, QStringLiteral("style-name"), name);
                m_x.writeAttribute(Text, QStringLiteral("continue-list"), QStringLiteral("list") + name);
            }
            m_openList = list;
        }
    }
    if (list)
        m_x.writeStartElement(Text, QStringLiteral("list-item"));
    const QTextBlockFormat bf = b.blockFormat();
    const int heading = bf.headingLevel();
    // A heading inside a list item is written as a paragraph, though paraStyle still gives it its
    // heading parent style.
    const bool isHeading = heading > 0 && heading <= 6 && !list;
    m_x.writeStartElement(Text, isHeading ? QStringLiteral("h") : QStringLiteral("p"));
    m_x.writeAttribute(Text, QStringLiteral("style-name"), paraStyle(bf));
    if (isHeading)
        m_x.writeAttribute(Text, QStringLiteral("outline-level"), QString::number(heading));
    // Each fragment is a run of one character format and becomes a picture, a note, or text
    // wrapped in an optional link and span.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid())
            continue;
        const QTextCharFormat f = frag.charFormat();
        if (f.isImageFormat()) {
            image(f.toImageFormat());
            continue;
        }
        // A reference becomes a note only when the layout holds its content and no note is being
        // written; otherwise its text is written as ordinary text. The fragment's own text becomes
        // the citation.
        if (const int key = DocumentNotes::referenceKey(frag); key && m_notes.notes.contains(key) && !m_inNote) {
            note(key, frag.text());
            continue;
        }
        if (f.hasProperty(DocumentNotes::LabelProperty) && m_inNote)
            continue; // the note's citation stands for its label
        // The link opens before the span and closes after it, so the two elements nest properly.
        const bool link = f.isAnchor() && !f.anchorHref().isEmpty();
        if (link) {
            m_x.writeStartElement(Text, QStringLiteral("a"));
            m_x.writeAttribute(XLink, QStringLiteral("type"), QStringLiteral("simple"));
            m_x.writeAttribute(XLink, QStringLiteral("href"), f.anchorHref());
        }
        const QString style = textStyle(f);
        if (!style.isEmpty()) {
            m_x.writeStartElement(Text, QStringLiteral("span"));
            m_x.writeAttribute(Text, QStringLiteral("style-name"), style);
        }
        text(frag.text());
        if (!style.isEmpty())
            m_x.writeEndElement();
        if (link)
            m_x.writeEndElement();
    }
    m_x.writeEndElement(); // p / h
    if (list)
        m_x.writeEndElement(); // list-item
}

// Writes a frame's children in order and closes any list left open, so a text:list never runs past
// the frame's end.
void Writer::frame(const QTextFrame *f)
{
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        // The notes' text after the body is written inside the notes.
        if (f == m_doc.rootFrame() && m_notes.contains(it))
            continue;
        item(it);
    }
    closeList();
}

// Writes a note at its reference: footnotes get ids ftnN and endnotes ednN, from the number
// DocumentNotes gives the key. The body's open list is put aside, so lists inside the note open
// and close their own text:list without ending the body's, and is restored afterwards, so the
// body's next list item continues in the same element.
void Writer::note(int key, const QString &mark)
{
    const bool endnote = DocumentNotes::kindOf(key) == DocumentNotes::Kind::Endnote;
    m_x.writeStartElement(Text, QStringLiteral("note"));
    m_x.writeAttribute(Text, QStringLiteral("id"), QStringLiteral("%1%2").arg(endnote ? "edn" : "ftn").arg(DocumentNotes::numberOf(key)));
    m_x.writeAttribute(Text, QStringLiteral("note-class"), endnote ? QStringLiteral("endnote") : QStringLiteral("footnote"));
    m_x.writeTextElement(Text, QStringLiteral("note-citation"), mark);
    m_x.writeStartElement(Text, QStringLiteral("note-body"));
    const QTextList *openList = m_openList;
    m_openList = nullptr;
    m_inNote = true;
    for (const QTextFrame::iterator &it : m_notes.notes.value(key))
        item(it);
    closeList();
    m_inNote = false;
    m_openList = openList;
    m_x.writeEndElement(); // note-body
    m_x.writeEndElement(); // note
}

// A nested frame or table ends the open list first, so it is not written inside a text:list
// element.
void Writer::item(const QTextFrame::iterator &it)
{
    if (const QTextFrame *child = it.currentFrame()) {
        closeList();
        if (const auto *t = qobject_cast<const QTextTable *>(child))
            table(t);
        else
            frame(child);
    } else {
        block(it.currentBlock());
    }
}

// Writes a QTextTable row by row with at least one column. For a position hidden by a span, cellAt
// returns the spanning cell, whose own position differs, so a covered-table-cell takes its place:
// a cell at row 0 spanning columns 0 and 1 leaves a covered cell at (0, 1). The bordered Cell
// style is used only when the table has a border.
void Writer::table(const QTextTable *t)
{
    const int cols = std::max(1, t->columns());
    const bool border = t->format().border() > 0;
    m_x.writeStartElement(Table, QStringLiteral("table"));
    // Tables are named Table1, Table2 and so on in document order.
    m_x.writeAttribute(Table, QStringLiteral("name"), QStringLiteral("Table%1").arg(++m_tables));
    m_x.writeAttribute(Table, QStringLiteral("style-name"), QStringLiteral("Tbl"));
    m_x.writeEmptyElement(Table, QStringLiteral("table-column"));
    m_x.writeAttribute(Table, QStringLiteral("number-columns-repeated"), QString::number(cols));
    for (int r = 0; r < t->rows(); ++r) {
        m_x.writeStartElement(Table, QStringLiteral("table-row"));
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                m_x.writeEmptyElement(Table, QStringLiteral("covered-table-cell"));
                continue;
            }
            m_x.writeStartElement(Table, QStringLiteral("table-cell"));
            if (border)
                m_x.writeAttribute(Table, QStringLiteral("style-name"), QStringLiteral("Cell"));
            m_x.writeAttribute(Office, QStringLiteral("value-type"), QStringLiteral("string"));
            if (cell.columnSpan() > 1)
                m_x.writeAttribute(Table, QStringLiteral("number-columns-spanned"), QString::number(cell.columnSpan()));
            if (cell.rowSpan() > 1)
                m_x.writeAttribute(Table, QStringLiteral("number-rows-spanned"), QString::number(cell.rowSpan()));
            bool any = false;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                item(it);
                any = true;
            }
            // A list must not run into the next cell, and an empty cell still gets one empty
            // paragraph.
            closeList();
            if (!any)
                m_x.writeEmptyElement(Text, QStringLiteral("p"));
            m_x.writeEndElement();
        }
        m_x.writeEndElement();
    }
    m_x.writeEndElement();
}

// Builds the automatic styles as a string; it reads what the body walk collected, so it must run
// after that walk. Tbl and Cell are always defined. Each list style defines ten levels, with
// bullets or with numbers in the list's format, decimal unless the style is alpha or roman.
QByteArray Writer::automaticStyles() const
{
    QString s = QStringLiteral("<office:automatic-styles>");
    s += QStringLiteral("<style:style style:name=\"Tbl\" style:family=\"table\"><style:table-properties table:border-model=\"collapsing\"/></style:style>");
    s += QStringLiteral("<style:style style:name=\"Cell\" style:family=\"table-cell\"><style:table-cell-properties fo:padding=\"2pt\" fo:border=\"0.5pt solid #000000\"/></style:style>");
    for (const auto &[name, props] : m_textDefs)
        s += QStringLiteral("<style:style style:name=\"%1\" style:family=\"text\"><style:text-properties%2/></style:style>").arg(name, props);
    for (const auto &[name, def] : m_paraDefs) {
        const qsizetype bar = def.indexOf(QLatin1Char('|'));
        s += QStringLiteral("<style:style style:name=\"%1\" style:family=\"paragraph\" style:parent-style-name=\"%2\">"
                            "<style:paragraph-properties%3/></style:style>").arg(name, def.left(bar), def.mid(bar + 1));
    }
    for (const auto &[name, format] : m_listStyles) {
        const bool bullet = ListNumbering::isBullet(format.style());
        QString numFormat = QStringLiteral("1");
        switch (format.style()) {
        case QTextListFormat::ListLowerAlpha: numFormat = QStringLiteral("a"); break;
        case QTextListFormat::ListUpperAlpha: numFormat = QStringLiteral("A"); break;
        case QTextListFormat::ListLowerRoman: numFormat = QStringLiteral("i"); break;
        case QTextListFormat::ListUpperRoman: numFormat = QStringLiteral("I"); break;
        default: break;
        }
        // A suffix set explicitly, even an empty one, is kept; a list without one gets ".".
        const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
        QString affixes = QStringLiteral(" style:num-suffix=\"%1\"").arg(suffix.toHtmlEscaped());
        if (!format.numberPrefix().isEmpty())
            affixes += QStringLiteral(" style:num-prefix=\"%1\"").arg(format.numberPrefix().toHtmlEscaped());
        s += QStringLiteral("<text:list-style style:name=\"%1\">").arg(name);
        // Level n sits 36n points in with its label 18 points to the left: level 2 gives
        // margin-left 72.00pt and the label at 54pt.
        for (int level = 1; level <= 10; ++level) {
            const QString indent = QStringLiteral("<style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\">"
                                                  "<style:list-level-label-alignment text:label-followed-by=\"listtab\" fo:text-indent=\"-18pt\" fo:margin-left=\"%1\"/>"
                                                  "</style:list-level-properties>").arg(pt(36.0 * level));
            if (bullet)
                s += QStringLiteral("<text:list-level-style-bullet text:level=\"%1\" text:bullet-char=\"\u2022\">%2</text:list-level-style-bullet>").arg(level).arg(indent);
            else
                s += QStringLiteral("<text:list-level-style-number text:level=\"%1\"%2 style:num-format=\"%3\">%4</text:list-level-style-number>")
                         .arg(level).arg(affixes, numFormat, indent);
        }
        s += QStringLiteral("</text:list-style>");
    }
    s += QStringLiteral("</office:automatic-styles>");
    return s.toUtf8();
}

QByteArray Writer::run(bool *ok)
{
    namespaces(m_x);
    m_x.writeStartElement(Office, QStringLiteral("body"));
    m_x.writeStartElement(Office, QStringLiteral("text"));
    m_notes = DocumentNotes::layout(m_doc);
    frame(m_doc.rootFrame());
    m_x.writeEndElement();
    m_x.writeEndElement();

    // The body was written with namespace declarations of its own; put it in
    // a document whose root declares them, with the automatic styles first.
    QByteArray head;
    {
        QXmlStreamWriter x(&head);
        x.writeStartDocument();
        namespaces(x);
        x.writeStartElement(Office, QStringLiteral("document-content"));
        x.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
        x.writeCharacters(QString()); // close the start tag
    }
    // head ends with the still-open start tag of document-content, since its writer is dropped
    // without ending the element; the closing tag is appended below.
    QByteArray body = m_body;
    // The root element declares the namespaces; drop them from the body's tag.
    const qsizetype tagEnd = body.indexOf('>');
    const QByteArray bodyTag = "<office:body>";
    body = bodyTag + body.mid(tagEnd + 1);
    const QByteArray content = head + automaticStyles() + body + "</office:document-content>";

    QByteArray styles;
    {
        QXmlStreamWriter x(&styles);
        x.writeStartDocument();
        namespaces(x);
        x.writeStartElement(Office, QStringLiteral("document-styles"));
        x.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
        x.writeStartElement(Office, QStringLiteral("styles"));
        x.writeStartElement(Style, QStringLiteral("style"));
        x.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("Standard"));
        x.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("paragraph"));
        x.writeEmptyElement(Style, QStringLiteral("text-properties"));
        x.writeAttribute(Fo, QStringLiteral("font-size"), QStringLiteral("12pt"));
        x.writeEndElement();
        // Sizes for Heading_20_1 to Heading_20_6, the parents paraStyle names for heading levels 1
        // to 6.
        static const int sizes[] = {16, 13, 12, 11, 10, 10};
        for (int h = 1; h <= 6; ++h) {
            x.writeStartElement(Style, QStringLiteral("style"));
            x.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("Heading_20_%1").arg(h));
            x.writeAttribute(Style, QStringLiteral("display-name"), QStringLiteral("Heading %1").arg(h));
            x.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("paragraph"));
            x.writeAttribute(Style, QStringLiteral("parent-style-name"), QStringLiteral("Standard"));
            x.writeAttribute(Style, QStringLiteral("default-outline-level"), QString::number(h));
            x.writeEmptyElement(Style, QStringLiteral("paragraph-properties"));
            x.writeAttribute(Fo, QStringLiteral("margin-top"), QStringLiteral("12pt"));
            x.writeAttribute(Fo, QStringLiteral("margin-bottom"), QStringLiteral("6pt"));
            x.writeAttribute(Fo, QStringLiteral("keep-with-next"), QStringLiteral("always"));
            x.writeEmptyElement(Style, QStringLiteral("text-properties"));
            x.writeAttribute(Fo, QStringLiteral("font-size"), QString::number(sizes[h - 1]) + QStringLiteral("pt"));
            x.writeAttribute(Fo, QStringLiteral("font-weight"), QStringLiteral("bold"));
            x.writeEndElement();
        }
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndDocument();
    }

    QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>";
    // Each stored picture needs a manifest entry as well as its zip entry.
    for (const auto &[name, data] : m_pictures)
        manifest += "<manifest:file-entry manifest:full-path=\"" + name.toUtf8() + "\" manifest:media-type=\"image/png\"/>";
    manifest += "</manifest:manifest>";

    ZipWriter zip;
    // The mimetype entry comes first, as the OpenDocument package format requires.
    zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", true);
    zip.add(QStringLiteral("content.xml"), content);
    zip.add(QStringLiteral("styles.xml"), styles);
    zip.add(QStringLiteral("META-INF/manifest.xml"), manifest);
    for (const auto &[name, data] : m_pictures)
        zip.add(name, data);
    const QByteArray out = zip.finish();
    *ok = !out.isEmpty();
    return out;
}

} // namespace

// A fresh Writer per call, so no collected styles or pictures carry over between documents.
QByteArray OdtWriter::write(const QTextDocument &doc, bool *ok)
{
    Writer writer(doc);
    return writer.run(ok);
}
