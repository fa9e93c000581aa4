/*
 * Writes a QTextDocument out as RTF text. The Writer walks the root frame, turning blocks,
 * fragments and tables into body text, and meanwhile collects the fonts, colours and lists those
 * runs use. Only after the walk does run() know the font, colour and list tables, so it writes the
 * header first and appends the finished body after it. A Writer keeps a reference to the document
 * and must not outlive it.
 */
#include "RtfWriter.h"

#include "DocumentImages.h"
#include "ListNumbering.h"

#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace {

// Width of the text area used to divide table columns evenly: the 8.5-inch page (12240 twips)
// minus two one-inch margins (1440 each) that run() writes.
constexpr int TextWidthTwips = 9360;

class Writer
{
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc) {}
    QByteArray run();

private:
    void frame(const QTextFrame *f, bool inTable);
    void table(const QTextTable *t);
    void block(const QTextBlock &b, bool inTable, bool lastInCell);
    void fragment(const QTextFragment &f);
    QByteArray runControls(const QTextCharFormat &f);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    static QByteArray escape(const QString &text);
    QByteArray picture(const QTextImageFormat &f);

    const QTextDocument &m_doc;
    QByteArray m_body;
    QStringList m_fonts;
    std::vector<QColor> m_colors;
    ListNumbering m_lists;
};

// Returns the family's position in the font table, appending it on first use. run() registers the
// default family before walking, so it is \f0 and matches \deff0.
int Writer::fontIndex(const QString &family)
{
    int i = int(m_fonts.indexOf(family));
    if (i < 0) {
        m_fonts.append(family);
        i = int(m_fonts.size()) - 1;
    }
    return i;
}

// Colour table indices start at 1 because run() writes an empty first entry (the "auto" colour)
// before these. Matching is by rgb(), so two colours that differ only in alpha share an entry.
int Writer::colorIndex(const QColor &c)
{
    for (size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i].rgb() == c.rgb())
            return int(i) + 1;
    m_colors.push_back(c);
    return int(m_colors.size());
}

QByteArray Writer::escape(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n') {
            out += "\\line ";
        } else if (u == QChar::Nbsp) {
            out += "\\~";
        } else if (u == QChar::ObjectReplacementCharacter || u == QChar::ParagraphSeparator) {
            continue;
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue;
        } else {
            out += "\\u" + QByteArray::number(short(u)) + '?';
        }
    }
    return out;
}

// Builds the control words for one run. Bold means a weight of DemiBold or more, and only the
// first font family is used. Sizes are in half-points, so 11 pt becomes \fs22. The trailing space
// ends the last control word so that the run's text cannot merge into it.
QByteArray Writer::runControls(const QTextCharFormat &f)
{
    QByteArray c;
    if (f.fontWeight() >= QFont::DemiBold) c += "\\b";
    if (f.fontItalic()) c += "\\i";
    if (f.fontUnderline()) c += "\\ul";
    if (f.fontStrikeOut()) c += "\\strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) c += "\\super";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) c += "\\sub";
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        c += "\\f" + QByteArray::number(fontIndex(families.first()));
    const double size = f.fontPointSize();
    if (size > 0)
        c += "\\fs" + QByteArray::number(qRound(size * 2));
    if (f.foreground().style() != Qt::NoBrush)
        c += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    // The background goes out both as \highlight and as \cb with the same colour index, so readers
    // that honour either one show it.
    if (f.background().style() != Qt::NoBrush)
        c += "\\highlight" + QByteArray::number(colorIndex(f.background().color()))
             + "\\cb" + QByteArray::number(colorIndex(f.background().color()));
    if (!c.isEmpty())
        c += ' ';
    return c;
}

// Embeds a picture the document holds as a PNG hex dump. It returns nothing when the image cannot
// be found, so the picture is left out. Sizes are in pixels read as 1/96 inch, converted to points
// and then to twips: a 200 px width gives 150 pt and \picwgoal3000. The hex is broken into lines
// of 128 characters.
QByteArray Writer::picture(const QTextImageFormat &f)
{
    const QImage image = DocumentImages::find(m_doc, f.name());
    if (image.isNull())
        return {};
    const QByteArray png = DocumentImages::png(image);
    const double wPt = f.width() > 0 ? f.width() * 0.75 : image.width() * 0.75;
    const double hPt = f.height() > 0 ? f.height() * 0.75 : image.height() * 0.75;
    QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
        + QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qRound(wPt * 20))
        + "\\pichgoal" + QByteArray::number(qRound(hPt * 20)) + "\n";
    const QByteArray hex = png.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    out += '}';
    return out;
}

// Writes one run as its own group. An image run becomes a picture instead of text. A run with a
// link is wrapped in a HYPERLINK field whose result is the formatted text.
void Writer::fragment(const QTextFragment &frag)
{
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
        m_body += picture(f.toImageFormat());
        return;
    }
    const QByteArray body = '{' + runControls(f) + escape(frag.text()) + '}';
    if (f.isAnchor() && !f.anchorHref().isEmpty()) {
        QString href = f.anchorHref();
        // Double quotes are removed from the target because the field instruction encloses it in
        // quotes.
        href.remove(QLatin1Char('"'));
        m_body += "{\\field{\\*\\fldinst{HYPERLINK \"" + escape(href) + "\"}}{\\fldrslt" + body + "}}";
    } else {
        m_body += body;
    }
}

// Writes one paragraph. \plain resets inherited formatting, and a heading level from 1 to 6
// selects the matching stylesheet entry. Margins are in points multiplied by 20 to give twips. A
// table paragraph ends with \cell when it is the last one in its cell, and with \par otherwise.
void Writer::block(const QTextBlock &b, bool inTable, bool lastInCell)
{
    const QTextBlockFormat bf = b.blockFormat();
    QByteArray p = "\\pard\\plain";
    const int heading = bf.headingLevel();
    if (heading > 0 && heading <= 6)
        p += "\\s" + QByteArray::number(heading) + "\\outlinelevel" + QByteArray::number(heading - 1);
    if (inTable)
        p += "\\intbl";
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) p += "\\qc";
    else if (a & Qt::AlignRight) p += "\\qr";
    else if (a & Qt::AlignJustify) p += "\\qj";
    else p += "\\ql";
    int left = qRound(bf.leftMargin() * 20);
    int first = qRound(bf.textIndent() * 20);
    const QTextList *list = b.textList();
    // List items outside tables get 360 twips of indent per level and a hanging first line. A list
    // indent of 2 gives \li720\fi-360, which replaces any text indent.
    if (list && !inTable) {
        const int level = std::max(1, list->format().indent());
        left += 360 * level;
        first = -360;
    }
    if (left) p += "\\li" + QByteArray::number(left);
    if (first) p += "\\fi" + QByteArray::number(first);
    if (bf.rightMargin() > 0) p += "\\ri" + QByteArray::number(qRound(bf.rightMargin() * 20));
    if (bf.topMargin() > 0) p += "\\sb" + QByteArray::number(qRound(bf.topMargin() * 20));
    if (bf.bottomMargin() > 0) p += "\\sa" + QByteArray::number(qRound(bf.bottomMargin() * 20));
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) p += "\\pagebb";
    if (list && !inTable) {
        const int index = m_lists.idFor(list);
        p += "\\ls" + QByteArray::number(index) + "\\ilvl0";
        m_body += p + ' ';
        // The literal label in \listtext is for readers that ignore the list table.
        m_body += "{\\listtext " + escape(ListNumbering::label(b)) + "\\tab}";
    } else {
        m_body += p + ' ';
    }
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            fragment(it.fragment());
    if (inTable && lastInCell)
        m_body += "\\cell\n";
    else
        m_body += "\\par\n";
}

// Walks a frame's children in order. A child table is written as a table only outside a table;
// every other child frame is walked the same way.
void Writer::frame(const QTextFrame *f, bool inTable)
{
    // Inside a table cell, nested frames are written as plain paragraphs.
    std::vector<QTextBlock> blocks;
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *t = qobject_cast<const QTextTable *>(child); t && !inTable)
                table(t);
            else
                frame(child, inTable);
        } else {
            block(it.currentBlock(), inTable, false);
        }
    }
}

// Writes each row as a row definition followed by its cells' paragraphs. Every column gets the
// same width: with 3 columns each is 3120 twips. \cellx gives each cell's cumulative right edge,
// so a cell spanning the first two columns ends at 6240 and the next one at 9360.
void Writer::table(const QTextTable *t)
{
    const int cols = std::max(1, t->columns());
    const int width = TextWidthTwips / cols;
    for (int r = 0; r < t->rows(); ++r) {
        QByteArray row = "\\trowd\\trgaph108\\trleft0";
        // Reset paragraph state first, or a list paragraph before the table captures it.
        m_body += "\\pard\\plain";
        int x = 0;
        // The loop steps by each cell's column span, so a spanning cell appears once in the
        // definition.
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = t->cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            x += width * span;
            row += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
                + QByteArray::number(x);
            c += span;
        }
        m_body += row + '\n';
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = t->cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            std::vector<QTextBlock> blocks;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const QTextFrame *child = it.currentFrame()) {
                    // Nested table: its text becomes paragraphs of this cell.
                    for (QTextBlock b = child->firstCursorPosition().block();
                         b.isValid() && b.position() <= child->lastPosition(); b = b.next())
                        blocks.push_back(b);
                } else {
                    blocks.push_back(it.currentBlock());
                }
            }
            // An empty cell still gets its own \cell, so the row keeps one cell per \cellx.
            if (blocks.empty())
                m_body += "\\pard\\intbl \\cell\n";
            for (size_t i = 0; i < blocks.size(); ++i)
                block(blocks[i], true, i + 1 == blocks.size());
            c += span;
        }
        // The same row definition is written again before \row, after the cell contents.
        m_body += row + "\\row\n";
    }
    // Resets paragraph state after the table so that the next paragraph does not inherit \intbl.
    m_body += "\\pard\\plain\n";
}

// The body is generated first because walking it fills the font, colour and list tables that the
// header lists. Helvetica stands in when the default font has no family name.
QByteArray Writer::run()
{
    const QString defaultFamily = m_doc.defaultFont().family();
    fontIndex(defaultFamily.isEmpty() ? QStringLiteral("Helvetica") : defaultFamily);
    frame(m_doc.rootFrame(), false);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(m_fonts.at(i)) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
            + QByteArray::number(c.blue()) + ';';
    out += "}\n{\\stylesheet{\\s0 Normal;}";
    // Heading font sizes in half-points, from 16 pt for level 1 down to 10 pt for levels 5 and 6.
    static const int headingSizes[] = {32, 26, 24, 22, 20, 20};
    for (int h = 1; h <= 6; ++h)
        out += "{\\s" + QByteArray::number(h) + "\\outlinelevel" + QByteArray::number(h - 1) + "\\b\\fs"
            + QByteArray::number(headingSizes[h - 1]) + "\\sbasedon0\\snext0 heading " + QByteArray::number(h) + ";}";
    out += "}\n";
    const std::vector<QTextListFormat> &lists = m_lists.formats();
    // Each list format gets list id i+1 and an override \lsN with the same N, so a paragraph's \ls
    // value names the list at that position.
    if (!lists.empty()) {
        out += "{\\*\\listtable";
        for (size_t i = 0; i < lists.size(); ++i) {
            const QByteArray id = QByteArray::number(qulonglong(i + 1));
            const QTextListFormat &format = lists[i];
            QByteArray level;
            if (ListNumbering::isBullet(format.style())) {
                // Format 23 is a bullet. Its level text is one character long, the bullet U+2022,
                // with no number placeholder.
                level = "\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1"
                        "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
            } else {
                // Number formats: 0 decimal, 1 and 2 upper and lower Roman, 3 and 4 upper and
                // lower letters. Other styles fall back to decimal.
                int nfc = 0;
                switch (format.style()) {
                case QTextListFormat::ListUpperRoman: nfc = 1; break;
                case QTextListFormat::ListLowerRoman: nfc = 2; break;
                case QTextListFormat::ListUpperAlpha: nfc = 3; break;
                case QTextListFormat::ListLowerAlpha: nfc = 4; break;
                default: break;
                }
                // The level text: its length, the prefix, the number's place (\'00) and the suffix.
                const QString prefix = format.numberPrefix().left(20);
                const QString suffix = (format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                                          : QStringLiteral(".")).left(20);
                auto hex = [](int v) { return "\\'" + QByteArray::number(v, 16).rightJustified(2, '0'); };
                level = "\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc)
                    + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1{\\leveltext"
                    + hex(int(prefix.size() + 1 + suffix.size())) + escape(prefix) + "\\'00" + escape(suffix)
                    + ";}{\\levelnumbers" + hex(int(prefix.size() + 1)) + ";}";
            }
            out += "{\\list\\listtemplateid" + id + "\\listhybrid{\\listlevel" + level
                + "\\fi-360\\li720}{\\listname ;}\\listid" + id + "}";
        }
        out += "}\n{\\*\\listoverridetable";
        for (size_t i = 0; i < lists.size(); ++i) {
            const QByteArray id = QByteArray::number(qulonglong(i + 1));
            out += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        out += "}\n";
    }
    // US Letter paper, 12240 by 15840 twips, with one-inch margins all round.
    out += "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
    out += m_body;
    out += "}\n";
    return out;
}

} // namespace

// Each call builds a fresh Writer, so no tables or list ids carry over between documents.
QByteArray RtfWriter::write(const QTextDocument &doc)
{
    Writer writer(doc);
    return writer.run();
}
