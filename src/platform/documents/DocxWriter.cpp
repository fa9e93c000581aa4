/*
 * Builds a minimal .docx package from a QTextDocument. Writer walks the root frame and writes each
 * paragraph and table as WordprocessingML through m_x into m_body, recording relationships and
 * pictures in the current Part. Note text found by DocumentNotes::layout is skipped in the body
 * and later written with the same methods into footnotes.xml and endnotes.xml, by pointing m_x and
 * m_part at another writer and part for the duration. Pictures are re-encoded as PNG once per name
 * and shared by all parts through m_media. run() then adds the fixed parts, styles, numbering for
 * the lists met, and zips everything.
 */
#include "DocxWriter.h"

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

// WordprocessingML main namespace; R is the relationships namespace used for r:id and r:embed
// attributes.
const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString R = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// Width of the text column in twips: the 12240-twip page written in run() less two 1440-twip
// margins, 12240 − 2880 = 9360.
constexpr int TextWidthTwips = 9360;

// Holds state for one document; run() is meant to be called once per Writer.
class Writer
{
public:
    // m_body is declared before m_bodyWriter, so the buffer exists when the writer is constructed
    // on it.
    explicit Writer(const QTextDocument &doc) : m_doc(doc), m_bodyWriter(&m_body) {}
    QByteArray run(bool *ok);

private:
    // One relationship of a part: id such as "rId10", full type URI, target, and whether
    // TargetMode="External" is written.
    struct Rel { QString id, type, target; bool external; };
    // One XML part: its relationships and the pictures it refers to.
    struct Part {
        std::vector<Rel> rels;
        QHash<QString, QString> imageRels;
    };
    void frame(const QTextFrame *f);
    void item(const QTextFrame::iterator &it);
    // The footnotes or endnotes part; empty when there are none.
    QByteArray notesPart(DocumentNotes::Kind kind, Part *part);
    static QByteArray relationships(const std::vector<Rel> &rels, const QByteArray &fixed);
    void table(const QTextTable *t);
    void block(const QTextBlock &b);
    void fragment(const QTextFragment &f);
    void runProps(const QTextCharFormat &f);
    void textRun(const QTextCharFormat &f, const QString &text);
    void image(const QTextImageFormat &f);
    QString relationship(const QString &type, const QString &target, bool external);
    QByteArray stylesXml() const;
    QByteArray numberingXml() const;

    const QTextDocument &m_doc;
    QByteArray m_body;
    QXmlStreamWriter m_bodyWriter;
    // The XML writer currently being filled: the body writer, or the local writer of notesPart
    // while a notes part is written.
    QXmlStreamWriter *m_x = &m_bodyWriter;
    Part m_bodyPart;
    // Where relationships are recorded; switched together with m_x so a picture or link in a note
    // lands in that note part's relationships.
    Part *m_part = &m_bodyPart;
    // Starts at 10 so generated ids never clash with the fixed rId1 to rId4 written in run(); the
    // counter is shared by all parts.
    int m_nextRel = 10;
    // Pictures in the order first met: path under word/ and PNG bytes, added to the zip at the end
    // of run().
    std::vector<std::pair<QString, QByteArray>> m_media;
    // Lets a picture used in several parts share one media file.
    QHash<QString, QString> m_mediaFiles; // image name -> file in word/media
    ListNumbering m_lists;
    // Counter for docPr ids, shared by all parts so every drawing gets a distinct id.
    int m_drawings = 0;
    // The paragraph being written is a heading, whose style makes it bold.
    bool m_boldByStyle = false;
    // Notes: the paragraphs and tables of each, by key, written as real notes.
    DocumentNotes::Layout m_notes;
};

// Returns "rId<n>" with n taken from the shared counter, e.g. "rId10" for the first call, and
// records the relationship in the current part.
QString Writer::relationship(const QString &type, const QString &target, bool external)
{
    const QString id = QStringLiteral("rId%1").arg(m_nextRel++);
    m_part->rels.push_back({id, type, target, external});
    return id;
}

// Writes an rPr element for every run, possibly empty; only set properties produce child elements.
void Writer::runProps(const QTextCharFormat &f)
{
    m_x->writeStartElement(W, QStringLiteral("rPr"));
    // Fixed-pitch text in the character style that readers take for code.
    if (f.fontFixedPitch()) {
        m_x->writeEmptyElement(W, QStringLiteral("rStyle"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("VerbatimChar"));
    }
    // Only the first font family is written, into the ascii, hAnsi and cs slots alike.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) {
        m_x->writeEmptyElement(W, QStringLiteral("rFonts"));
        m_x->writeAttribute(W, QStringLiteral("ascii"), families.first());
        m_x->writeAttribute(W, QStringLiteral("hAnsi"), families.first());
        m_x->writeAttribute(W, QStringLiteral("cs"), families.first());
    }
    // Bold that the heading style gives already would read as strong text.
    if (f.fontWeight() >= QFont::DemiBold && !m_boldByStyle)
        m_x->writeEmptyElement(W, QStringLiteral("b"));
    if (f.fontItalic())
        m_x->writeEmptyElement(W, QStringLiteral("i"));
    if (f.fontStrikeOut())
        m_x->writeEmptyElement(W, QStringLiteral("strike"));
    if (f.foreground().style() != Qt::NoBrush) {
        m_x->writeEmptyElement(W, QStringLiteral("color"));
        // QColor::name() gives "#rrggbb"; dropping the '#' and upper-casing turns "#1a2b3c" into
        // "1A2B3C".
        m_x->writeAttribute(W, QStringLiteral("val"), f.foreground().color().name().mid(1).toUpper());
    }
    if (f.fontPointSize() > 0) {
        m_x->writeEmptyElement(W, QStringLiteral("sz"));
        // sz is in half-points: 10.5 pt becomes 21.
        m_x->writeAttribute(W, QStringLiteral("val"), QString::number(qRound(f.fontPointSize() * 2)));
    }
    if (f.fontUnderline()) {
        m_x->writeEmptyElement(W, QStringLiteral("u"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("single"));
    }
    if (f.background().style() != Qt::NoBrush) {
        m_x->writeEmptyElement(W, QStringLiteral("shd"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
        m_x->writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
        // The background colour becomes a clear shading fill, e.g. "#ffff00" gives fill "FFFF00".
        m_x->writeAttribute(W, QStringLiteral("fill"), f.background().color().name().mid(1).toUpper());
    }
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript || f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        m_x->writeEmptyElement(W, QStringLiteral("vertAlign"));
        m_x->writeAttribute(W, QStringLiteral("val"), f.verticalAlignment() == QTextCharFormat::AlignSuperScript
                                                         ? QStringLiteral("superscript") : QStringLiteral("subscript"));
    }
    m_x->writeEndElement();
}

// Writes one run; tabs and line breaks split the text into several t elements around tab and br,
// e.g. "a\tb" gives t "a", tab, t "b". Other characters below 0x20 and the object replacement
// character are dropped.
void Writer::textRun(const QTextCharFormat &f, const QString &text)
{
    m_x->writeStartElement(W, QStringLiteral("r"));
    runProps(f);
    QString chunk;
    auto flushChunk = [&]() {
        if (chunk.isEmpty())
            return;
        m_x->writeStartElement(W, QStringLiteral("t"));
        // preserve keeps leading and trailing spaces of each chunk.
        m_x->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        m_x->writeCharacters(chunk);
        m_x->writeEndElement();
        chunk.clear();
    };
    for (QChar c : text) {
        if (c == QLatin1Char('\t')) {
            flushChunk();
            m_x->writeEmptyElement(W, QStringLiteral("tab"));
        } else if (c == QChar::LineSeparator || c == QLatin1Char('\n')) {
            flushChunk();
            m_x->writeEmptyElement(W, QStringLiteral("br"));
        } else if (c == QChar::ObjectReplacementCharacter || (c.unicode() < 0x20)) {
            continue;
        } else if (c.isSurrogate() || c.unicode() >= 0xFFFE) {
            chunk += c; // surrogate pairs pass through as written
        } else {
            chunk += c;
        }
    }
    // Writes whatever text follows the last tab or break.
    flushChunk();
    m_x->writeEndElement();
}

// Writes an inline picture run; an image that DocumentImages cannot find is skipped and writes
// nothing.
void Writer::image(const QTextImageFormat &f)
{
    const QImage img = DocumentImages::find(m_doc, f.name());
    if (img.isNull())
        return;
    // The same picture used twice in one part reuses its relationship; in another part it reuses
    // the media file but gets a new relationship there.
    QString rel = m_part->imageRels.value(f.name());
    if (rel.isEmpty()) {
        QString file = m_mediaFiles.value(f.name());
        if (file.isEmpty()) {
            // Files are numbered by order of first use, so the first picture becomes
            // "media/image1.png".
            file = QStringLiteral("media/image%1.png").arg(m_media.size() + 1);
            m_media.emplace_back(file, DocumentImages::png(img));
            m_mediaFiles.insert(f.name(), file);
        }
        rel = relationship(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"), file, false);
        m_part->imageRels.insert(f.name(), rel);
    }
    // The size comes from the format when set, else from the image's pixels.
    const double wPx = f.width() > 0 ? f.width() : img.width();
    const double hPx = f.height() > 0 ? f.height() : img.height();
    // 9525 EMU per pixel at 96 dpi (914400 / 96); a 200-pixel width gives 1905000.
    const QString cx = QString::number(qRound64(wPx * 9525));
    const QString cy = QString::number(qRound64(hPx * 9525));
    const QString id = QString::number(++m_drawings);
    const QString WP = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
    const QString A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString PIC = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
    m_x->writeStartElement(W, QStringLiteral("r"));
    m_x->writeStartElement(W, QStringLiteral("drawing"));
    m_x->writeStartElement(WP, QStringLiteral("inline"));
    for (const char *d : {"distT", "distB", "distL", "distR"})
        m_x->writeAttribute(QString::fromLatin1(d), QStringLiteral("0"));
    m_x->writeEmptyElement(WP, QStringLiteral("extent"));
    m_x->writeAttribute(QStringLiteral("cx"), cx);
    m_x->writeAttribute(QStringLiteral("cy"), cy);
    m_x->writeEmptyElement(WP, QStringLiteral("docPr"));
    m_x->writeAttribute(QStringLiteral("id"), id);
    m_x->writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + id);
    m_x->writeStartElement(A, QStringLiteral("graphic"));
    m_x->writeStartElement(A, QStringLiteral("graphicData"));
    m_x->writeAttribute(QStringLiteral("uri"), PIC);
    m_x->writeStartElement(PIC, QStringLiteral("pic"));
    m_x->writeStartElement(PIC, QStringLiteral("nvPicPr"));
    m_x->writeEmptyElement(PIC, QStringLiteral("cNvPr"));
    m_x->writeAttribute(QStringLiteral("id"), id);
    m_x->writeAttribute(QStringLiteral("name"), QStringLiteral("image") + id + QStringLiteral(".png"));
    m_x->writeEmptyElement(PIC, QStringLiteral("cNvPicPr"));
    m_x->writeEndElement();
    m_x->writeStartElement(PIC, QStringLiteral("blipFill"));
    m_x->writeEmptyElement(A, QStringLiteral("blip"));
    // Points the picture at the relationship id found or created above.
    m_x->writeAttribute(R, QStringLiteral("embed"), rel);
    m_x->writeStartElement(A, QStringLiteral("stretch"));
    m_x->writeEmptyElement(A, QStringLiteral("fillRect"));
    m_x->writeEndElement();
    m_x->writeEndElement();
    m_x->writeStartElement(PIC, QStringLiteral("spPr"));
    m_x->writeStartElement(A, QStringLiteral("xfrm"));
    m_x->writeEmptyElement(A, QStringLiteral("off"));
    m_x->writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    m_x->writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    m_x->writeEmptyElement(A, QStringLiteral("ext"));
    m_x->writeAttribute(QStringLiteral("cx"), cx);
    m_x->writeAttribute(QStringLiteral("cy"), cy);
    m_x->writeEndElement();
    m_x->writeStartElement(A, QStringLiteral("prstGeom"));
    m_x->writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    m_x->writeEmptyElement(A, QStringLiteral("avLst"));
    m_x->writeEndElement();
    m_x->writeEndElement(); // spPr
    m_x->writeEndElement(); // pic
    m_x->writeEndElement(); // graphicData
    m_x->writeEndElement(); // graphic
    m_x->writeEndElement(); // inline
    m_x->writeEndElement(); // drawing
    m_x->writeEndElement(); // r
}

// Checks in order: picture, note reference mark, note label, hyperlink, plain text; each branch
// but the last returns.
void Writer::fragment(const QTextFragment &frag)
{
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
        image(f.toImageFormat());
        return;
    }
    // Only marks of notes in the layout become real references; any other mark falls through and
    // is written as ordinary text.
    if (const int key = DocumentNotes::referenceKey(frag); key && m_notes.notes.contains(key)) {
        // A note's mark: Word numbers the reference itself.
        const bool endnote = DocumentNotes::kindOf(key) == DocumentNotes::Kind::Endnote;
        m_x->writeStartElement(W, QStringLiteral("r"));
        m_x->writeStartElement(W, QStringLiteral("rPr"));
        m_x->writeEmptyElement(W, QStringLiteral("vertAlign"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("superscript"));
        m_x->writeEndElement();
        m_x->writeEmptyElement(W, endnote ? QStringLiteral("endnoteReference") : QStringLiteral("footnoteReference"));
        // The reference id is the note's number, the same id notesPart gives that note's own
        // element, which ties the two together.
        m_x->writeAttribute(W, QStringLiteral("id"), QString::number(DocumentNotes::numberOf(key)));
        m_x->writeEndElement();
        return;
    }
    // A label becomes a note mark only while a notes part is written; in the body it is written as
    // ordinary text.
    if (const int label = f.intProperty(DocumentNotes::LabelProperty); label && m_x != &m_bodyWriter) {
        // The label opening a note's text: the note's own number in Word.
        if (frag.text().trimmed().isEmpty()) {
            textRun(QTextCharFormat(), frag.text());
            return;
        }
        // The property holds 1 + kind, so 2 marks an endnote label.
        const bool endnote = label == 1 + int(DocumentNotes::Kind::Endnote);
        m_x->writeStartElement(W, QStringLiteral("r"));
        m_x->writeStartElement(W, QStringLiteral("rPr"));
        m_x->writeEmptyElement(W, QStringLiteral("vertAlign"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("superscript"));
        m_x->writeEndElement();
        m_x->writeEmptyElement(W, endnote ? QStringLiteral("endnoteRef") : QStringLiteral("footnoteRef"));
        m_x->writeEndElement();
        return;
    }
    if (f.isAnchor() && !f.anchorHref().isEmpty()) {
        const QString href = f.anchorHref();
        m_x->writeStartElement(W, QStringLiteral("hyperlink"));
        // A '#' link goes to a bookmark in this document; any other href gets an external
        // relationship in the current part.
        if (href.startsWith(QLatin1Char('#')))
            m_x->writeAttribute(W, QStringLiteral("anchor"), href.mid(1));
        else
            m_x->writeAttribute(R, QStringLiteral("id"),
                               relationship(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"), href, true));
        textRun(f, frag.text());
        m_x->writeEndElement();
        return;
    }
    textRun(f, frag.text());
}

void Writer::block(const QTextBlock &b)
{
    const QTextBlockFormat bf = b.blockFormat();
    m_x->writeStartElement(W, QStringLiteral("p"));
    m_x->writeStartElement(W, QStringLiteral("pPr"));
    const int heading = bf.headingLevel();
    // Only levels 1 to 6 get a style, matching the Heading1 to Heading6 styles written by
    // stylesXml.
    if (heading > 0 && heading <= 6) {
        m_x->writeEmptyElement(W, QStringLiteral("pStyle"));
        m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("Heading%1").arg(heading));
    }
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_x->writeEmptyElement(W, QStringLiteral("pageBreakBefore"));
    const QTextList *list = b.textList();
    if (list) {
        m_x->writeStartElement(W, QStringLiteral("numPr"));
        m_x->writeEmptyElement(W, QStringLiteral("ilvl"));
        // List indent 1 maps to level 0, clamped to 0..8 because numberingXml defines nine levels.
        m_x->writeAttribute(W, QStringLiteral("val"), QString::number(std::clamp(list->format().indent() - 1, 0, 8)));
        m_x->writeEmptyElement(W, QStringLiteral("numId"));
        m_x->writeAttribute(W, QStringLiteral("val"), QString::number(m_lists.idFor(list)));
        m_x->writeEndElement();
    }
    if (bf.topMargin() > 0 || bf.bottomMargin() > 0) {
        m_x->writeEmptyElement(W, QStringLiteral("spacing"));
        // Values are multiplied by 20, points to twips: a margin of 6 gives 120.
        m_x->writeAttribute(W, QStringLiteral("before"), QString::number(qRound(bf.topMargin() * 20)));
        m_x->writeAttribute(W, QStringLiteral("after"), QString::number(qRound(bf.bottomMargin() * 20)));
    }
    // List paragraphs get no indentation here because their numbering level in numberingXml sets
    // it.
    if (!list && (bf.leftMargin() > 0 || bf.rightMargin() > 0 || bf.textIndent() != 0)) {
        m_x->writeEmptyElement(W, QStringLiteral("ind"));
        m_x->writeAttribute(W, QStringLiteral("left"), QString::number(qRound(bf.leftMargin() * 20)));
        m_x->writeAttribute(W, QStringLiteral("right"), QString::number(qRound(bf.rightMargin() * 20)));
        // A negative first-line indent is written as a hanging indent: −18 gives hanging 360.
        if (bf.textIndent() >= 0)
            m_x->writeAttribute(W, QStringLiteral("firstLine"), QString::number(qRound(bf.textIndent() * 20)));
        else
            m_x->writeAttribute(W, QStringLiteral("hanging"), QString::number(qRound(-bf.textIndent() * 20)));
    }
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    QString jc;
    // Center wins over right, right over justify; left alignment writes no jc.
    if (a & Qt::AlignHCenter) jc = QStringLiteral("center");
    else if (a & Qt::AlignRight) jc = QStringLiteral("right");
    else if (a & Qt::AlignJustify) jc = QStringLiteral("both");
    if (!jc.isEmpty()) {
        m_x->writeEmptyElement(W, QStringLiteral("jc"));
        m_x->writeAttribute(W, QStringLiteral("val"), jc);
    }
    m_x->writeEndElement(); // pPr
    // Set only while this paragraph's fragments are written, then reset so other paragraphs are
    // unaffected.
    m_boldByStyle = heading > 0 && heading <= 6;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            fragment(it.fragment());
    m_boldByStyle = false;
    m_x->writeEndElement(); // p
}

void Writer::frame(const QTextFrame *f)
{
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        // The notes' text after the body goes to the notes parts.
        if (f == m_doc.rootFrame() && m_notes.contains(it))
            continue;
        item(it);
    }
}

void Writer::item(const QTextFrame::iterator &it)
{
    if (const QTextFrame *child = it.currentFrame()) {
        if (const auto *t = qobject_cast<const QTextTable *>(child))
            table(t);
        else
            frame(child);
    } else {
        block(it.currentBlock());
    }
}

// Writes the footnotes or endnotes part, including the separator entries, and returns an empty
// array when no note of this kind is in the layout so run() can leave the part out.
QByteArray Writer::notesPart(DocumentNotes::Kind kind, Part *part)
{
    const bool endnote = kind == DocumentNotes::Kind::Endnote;
    const QString element = endnote ? QStringLiteral("endnote") : QStringLiteral("footnote");
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeNamespace(W, QStringLiteral("w"));
    x.writeNamespace(R, QStringLiteral("r"));
    x.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"), QStringLiteral("wp"));
    x.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"), QStringLiteral("a"));
    x.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"), QStringLiteral("pic"));
    x.writeStartElement(W, element + QLatin1Char('s'));
    // The separator lines Word draws above the notes.
    for (const auto &[id, type] : {std::pair{-1, "separator"}, std::pair{0, "continuationSeparator"}}) {
        x.writeStartElement(W, element);
        x.writeAttribute(W, QStringLiteral("type"), QString::fromLatin1(type));
        x.writeAttribute(W, QStringLiteral("id"), QString::number(id));
        x.writeStartElement(W, QStringLiteral("p"));
        x.writeStartElement(W, QStringLiteral("r"));
        x.writeEmptyElement(W, QString::fromLatin1(type));
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
    }
    bool any = false;
    // Redirects body-writing methods into this part; both pointers are restored below before
    // returning.
    m_x = &x;
    m_part = part;
    // Notes come out in ascending key order from the QMap.
    for (auto it = m_notes.notes.constBegin(); it != m_notes.notes.constEnd(); ++it) {
        if (DocumentNotes::kindOf(it.key()) != kind)
            continue;
        any = true;
        x.writeStartElement(W, element);
        x.writeAttribute(W, QStringLiteral("id"), QString::number(DocumentNotes::numberOf(it.key())));
        // Starting true means a note with no items still gets an empty paragraph.
        bool endsWithTable = true;
        for (const QTextFrame::iterator &i : *it) {
            item(i);
            endsWithTable = i.currentFrame() != nullptr;
        }
        // A note whose last item is a table gets a closing empty paragraph.
        if (endsWithTable) // a note ends with a paragraph
            x.writeEmptyElement(W, QStringLiteral("p"));
        x.writeEndElement();
    }
    m_x = &m_bodyWriter;
    m_part = &m_bodyPart;
    x.writeEndElement();
    x.writeEndDocument();
    return any ? out : QByteArray();
}

// Wraps the part's relationships after the fixed entries; targets are escaped for the attribute,
// while ids and types are generated and written as they are.
QByteArray Writer::relationships(const std::vector<Rel> &rels, const QByteArray &fixed)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + fixed;
    for (const Rel &rel : rels) {
        const QString target = rel.target.toHtmlEscaped();
        out += "<Relationship Id=\"" + rel.id.toUtf8() + "\" Type=\"" + rel.type.toUtf8() + "\" Target=\""
            + target.toUtf8() + "\"" + (rel.external ? " TargetMode=\"External\"" : "") + "/>";
    }
    out += "</Relationships>";
    return out;
}

// Every column gets the same width: 3 columns give 3120 twips each; with 7 columns integer
// division gives 1337 each, a 9359-twip table.
void Writer::table(const QTextTable *t)
{
    // A table reporting no columns is treated as having one, avoiding division by zero.
    const int cols = std::max(1, t->columns());
    const int width = TextWidthTwips / cols;
    m_x->writeStartElement(W, QStringLiteral("tbl"));
    m_x->writeStartElement(W, QStringLiteral("tblPr"));
    m_x->writeEmptyElement(W, QStringLiteral("tblW"));
    m_x->writeAttribute(W, QStringLiteral("w"), QString::number(width * cols));
    m_x->writeAttribute(W, QStringLiteral("type"), QStringLiteral("dxa"));
    // Borders are written only when the table has one, all sides as a single line of size 4.
    if (t->format().border() > 0) {
        m_x->writeStartElement(W, QStringLiteral("tblBorders"));
        for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            m_x->writeEmptyElement(W, QString::fromLatin1(side));
            m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("single"));
            m_x->writeAttribute(W, QStringLiteral("sz"), QStringLiteral("4"));
            m_x->writeAttribute(W, QStringLiteral("space"), QStringLiteral("0"));
            m_x->writeAttribute(W, QStringLiteral("color"), QStringLiteral("000000"));
        }
        m_x->writeEndElement();
    }
    m_x->writeEndElement(); // tblPr
    m_x->writeStartElement(W, QStringLiteral("tblGrid"));
    for (int c = 0; c < cols; ++c) {
        m_x->writeEmptyElement(W, QStringLiteral("gridCol"));
        m_x->writeAttribute(W, QStringLiteral("w"), QString::number(width));
    }
    m_x->writeEndElement();
    for (int r = 0; r < t->rows(); ++r) {
        m_x->writeStartElement(W, QStringLiteral("tr"));
        // c advances by the cell's column span, so columns covered by a spanning cell are not
        // written again.
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = t->cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            m_x->writeStartElement(W, QStringLiteral("tc"));
            m_x->writeStartElement(W, QStringLiteral("tcPr"));
            m_x->writeEmptyElement(W, QStringLiteral("tcW"));
            m_x->writeAttribute(W, QStringLiteral("w"), QString::number(width * span));
            m_x->writeAttribute(W, QStringLiteral("type"), QStringLiteral("dxa"));
            if (span > 1) {
                m_x->writeEmptyElement(W, QStringLiteral("gridSpan"));
                m_x->writeAttribute(W, QStringLiteral("val"), QString::number(span));
            }
            // A cell covered by a row span from above (its row() is earlier) gets vMerge without a
            // value, meaning it continues the merge; the top cell of the span gets "restart".
            if (cell.rowSpan() > 1 || cell.row() != r) {
                m_x->writeEmptyElement(W, QStringLiteral("vMerge"));
                if (cell.row() == r)
                    m_x->writeAttribute(W, QStringLiteral("val"), QStringLiteral("restart"));
            }
            m_x->writeEndElement();
            // Starts true so a covered cell, or one with no content, still gets its empty
            // paragraph.
            bool lastWasTable = true;
            // Content is written only in the cell's top row.
            if (cell.row() == r) {
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (const QTextFrame *child = it.currentFrame()) {
                        if (const auto *nested = qobject_cast<const QTextTable *>(child))
                            table(nested);
                        else
                            frame(child);
                        lastWasTable = true;
                    } else {
                        block(it.currentBlock());
                        lastWasTable = false;
                    }
                }
            }
            if (lastWasTable) // a cell must end with a paragraph
                m_x->writeEmptyElement(W, QStringLiteral("p"));
            m_x->writeEndElement(); // tc
            c += span;
        }
        m_x->writeEndElement(); // tr
    }
    m_x->writeEndElement(); // tbl
}

// Writes the fixed styles: Normal as the default paragraph style, Heading1 to Heading6, and the
// VerbatimChar character style that runProps uses for fixed-pitch text.
QByteArray Writer::stylesXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeNamespace(W, QStringLiteral("w"));
    x.writeStartElement(W, QStringLiteral("styles"));
    x.writeStartElement(W, QStringLiteral("docDefaults"));
    x.writeStartElement(W, QStringLiteral("rPrDefault"));
    x.writeStartElement(W, QStringLiteral("rPr"));
    x.writeEmptyElement(W, QStringLiteral("sz"));
    // The default run size is 24 half-points, 12 pt.
    x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("24"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    auto style = [&](const QString &id, const QString &name, int level) {
        x.writeStartElement(W, QStringLiteral("style"));
        x.writeAttribute(W, QStringLiteral("type"), QStringLiteral("paragraph"));
        if (level == 0)
            x.writeAttribute(W, QStringLiteral("default"), QStringLiteral("1"));
        x.writeAttribute(W, QStringLiteral("styleId"), id);
        x.writeEmptyElement(W, QStringLiteral("name"));
        x.writeAttribute(W, QStringLiteral("val"), name);
        if (level > 0) {
            x.writeEmptyElement(W, QStringLiteral("basedOn"));
            x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("Normal"));
            x.writeEmptyElement(W, QStringLiteral("next"));
            x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("Normal"));
            x.writeEmptyElement(W, QStringLiteral("qFormat"));
            x.writeStartElement(W, QStringLiteral("pPr"));
            x.writeEmptyElement(W, QStringLiteral("keepNext"));
            x.writeEmptyElement(W, QStringLiteral("outlineLvl"));
            // outlineLvl counts from 0, so Heading1 is outline level 0.
            x.writeAttribute(W, QStringLiteral("val"), QString::number(level - 1));
            x.writeEndElement();
            x.writeStartElement(W, QStringLiteral("rPr"));
            x.writeEmptyElement(W, QStringLiteral("b"));
            // Half-point sizes by level: Heading1 is 32 (16 pt), Heading5 and Heading6 are 20 (10
            // pt).
            static const int sizes[] = {32, 26, 24, 22, 20, 20};
            x.writeEmptyElement(W, QStringLiteral("sz"));
            x.writeAttribute(W, QStringLiteral("val"), QString::number(sizes[level - 1]));
            x.writeEndElement();
        }
        x.writeEndElement();
    };
    style(QStringLiteral("Normal"), QStringLiteral("Normal"), 0);
    for (int h = 1; h <= 6; ++h)
        style(QStringLiteral("Heading%1").arg(h), QStringLiteral("heading %1").arg(h), h);
    x.writeStartElement(W, QStringLiteral("style"));
    x.writeAttribute(W, QStringLiteral("type"), QStringLiteral("character"));
    x.writeAttribute(W, QStringLiteral("customStyle"), QStringLiteral("1"));
    x.writeAttribute(W, QStringLiteral("styleId"), QStringLiteral("VerbatimChar"));
    x.writeEmptyElement(W, QStringLiteral("name"));
    x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("Verbatim Char"));
    x.writeStartElement(W, QStringLiteral("rPr"));
    x.writeEmptyElement(W, QStringLiteral("rFonts"));
    for (const char *slot : {"ascii", "hAnsi", "cs"})
        x.writeAttribute(W, QString::fromLatin1(slot), QStringLiteral("Courier New"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// One abstractNum and one num for each list format met while writing, both numbered from 1, each
// with nine identical levels.
QByteArray Writer::numberingXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeNamespace(W, QStringLiteral("w"));
    x.writeStartElement(W, QStringLiteral("numbering"));
    const std::vector<QTextListFormat> &lists = m_lists.formats();
    for (size_t i = 0; i < lists.size(); ++i) {
        const QTextListFormat &format = lists[i];
        // For bullet lists the chosen numFmt is replaced by "bullet" and the bullet character
        // below.
        const bool bullet = ListNumbering::isBullet(format.style());
        QString numFmt = QStringLiteral("decimal");
        switch (format.style()) {
        case QTextListFormat::ListLowerAlpha: numFmt = QStringLiteral("lowerLetter"); break;
        case QTextListFormat::ListUpperAlpha: numFmt = QStringLiteral("upperLetter"); break;
        case QTextListFormat::ListLowerRoman: numFmt = QStringLiteral("lowerRoman"); break;
        case QTextListFormat::ListUpperRoman: numFmt = QStringLiteral("upperRoman"); break;
        default: break;
        }
        x.writeStartElement(W, QStringLiteral("abstractNum"));
        x.writeAttribute(W, QStringLiteral("abstractNumId"), QString::number(i + 1));
        for (int level = 0; level < 9; ++level) {
            x.writeStartElement(W, QStringLiteral("lvl"));
            x.writeAttribute(W, QStringLiteral("ilvl"), QString::number(level));
            x.writeEmptyElement(W, QStringLiteral("start"));
            x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("1"));
            x.writeEmptyElement(W, QStringLiteral("numFmt"));
            x.writeAttribute(W, QStringLiteral("val"), bullet ? QStringLiteral("bullet") : numFmt);
            x.writeEmptyElement(W, QStringLiteral("lvlText"));
            // The default "." is used only when no suffix is set, so an explicitly empty suffix
            // stays empty.
            const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
            // Numbered levels show prefix, the level's own counter and suffix: level 0 with no
            // prefix gives "%1.", level 2 gives "%3.".
            x.writeAttribute(W, QStringLiteral("val"), bullet ? QString(QChar(0x2022))
                                                              : format.numberPrefix() + QStringLiteral("%%1").arg(level + 1) + suffix);
            x.writeEmptyElement(W, QStringLiteral("lvlJc"));
            x.writeAttribute(W, QStringLiteral("val"), QStringLiteral("left"));
            x.writeStartElement(W, QStringLiteral("pPr"));
            x.writeEmptyElement(W, QStringLiteral("ind"));
            // Each level indents 720 twips more, with a 360-twip hanging indent: level 2 gives
            // left 2160.
            x.writeAttribute(W, QStringLiteral("left"), QString::number(720 * (level + 1)));
            x.writeAttribute(W, QStringLiteral("hanging"), QStringLiteral("360"));
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        x.writeStartElement(W, QStringLiteral("num"));
        x.writeAttribute(W, QStringLiteral("numId"), QString::number(i + 1));
        x.writeEmptyElement(W, QStringLiteral("abstractNumId"));
        x.writeAttribute(W, QStringLiteral("val"), QString::number(i + 1));
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Writes the body first, since that fills m_lists, m_media and the body's relationships; the notes
// parts come next and may add more; numbering and media are added only after both.
QByteArray Writer::run(bool *ok)
{
    m_x->writeStartDocument(QStringLiteral("1.0"), true);
    m_x->writeNamespace(W, QStringLiteral("w"));
    m_x->writeNamespace(R, QStringLiteral("r"));
    m_x->writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"), QStringLiteral("wp"));
    m_x->writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"), QStringLiteral("a"));
    m_x->writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"), QStringLiteral("pic"));
    m_x->writeStartElement(W, QStringLiteral("document"));
    m_x->writeStartElement(W, QStringLiteral("body"));
    // Computed before the body is walked, so frame() can skip the notes' items and fragment() can
    // recognize marks.
    m_notes = DocumentNotes::layout(m_doc);
    frame(m_doc.rootFrame());
    // Letter-size page in twips (12240 × 15840) with 1440-twip margins, which TextWidthTwips is
    // derived from.
    m_x->writeStartElement(W, QStringLiteral("sectPr"));
    m_x->writeEmptyElement(W, QStringLiteral("pgSz"));
    m_x->writeAttribute(W, QStringLiteral("w"), QStringLiteral("12240"));
    m_x->writeAttribute(W, QStringLiteral("h"), QStringLiteral("15840"));
    m_x->writeEmptyElement(W, QStringLiteral("pgMar"));
    for (const char *side : {"top", "right", "bottom", "left"})
        m_x->writeAttribute(W, QString::fromLatin1(side), QStringLiteral("1440"));
    m_x->writeEndElement();
    m_x->writeEndElement(); // body
    m_x->writeEndElement(); // document
    m_x->writeEndDocument();

    Part footnotesPart, endnotesPart;
    const QByteArray footnotes = notesPart(DocumentNotes::Kind::Footnote, &footnotesPart);
    const QByteArray endnotes = notesPart(DocumentNotes::Kind::Endnote, &endnotesPart);
    // The fixed ids rId1 to rId4; rId3 and rId4 are added only when the matching notes part is not
    // empty.
    QByteArray fixedRels =
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>";
    QByteArray noteTypes;
    if (!footnotes.isEmpty()) {
        fixedRels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" Target=\"footnotes.xml\"/>";
        noteTypes += "<Override PartName=\"/word/footnotes.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>";
    }
    if (!endnotes.isEmpty()) {
        fixedRels += "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes\" Target=\"endnotes.xml\"/>";
        noteTypes += "<Override PartName=\"/word/endnotes.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml\"/>";
    }
    const QByteArray docRels = relationships(m_bodyPart.rels, fixedRels);

    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
            "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
            + noteTypes + "</Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");
    zip.add(QStringLiteral("word/document.xml"), m_body);
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), docRels);
    zip.add(QStringLiteral("word/styles.xml"), stylesXml());
    zip.add(QStringLiteral("word/numbering.xml"), numberingXml());
    if (!footnotes.isEmpty()) {
        zip.add(QStringLiteral("word/footnotes.xml"), footnotes);
        zip.add(QStringLiteral("word/_rels/footnotes.xml.rels"), relationships(footnotesPart.rels, QByteArray()));
    }
    if (!endnotes.isEmpty()) {
        zip.add(QStringLiteral("word/endnotes.xml"), endnotes);
        zip.add(QStringLiteral("word/_rels/endnotes.xml.rels"), relationships(endnotesPart.rels, QByteArray()));
    }
    // Each picture is stored once, however many parts refer to it.
    for (const auto &[name, data] : m_media)
        zip.add(QStringLiteral("word/") + name, data);
    // An empty archive is reported as failure through *ok.
    const QByteArray out = zip.finish();
    *ok = !out.isEmpty();
    return out;
}

} // namespace

// A fresh Writer per call, since a Writer keeps state from its one run.
QByteArray DocxWriter::write(const QTextDocument &doc, bool *ok)
{
    Writer writer(doc);
    return writer.run(ok);
}
