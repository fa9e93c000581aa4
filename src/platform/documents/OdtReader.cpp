/*
 * Reads an OpenDocument text package into a SandboxedTextDocument. read opens the zip, refuses
 * entity declarations, and has Reader collect the named styles of styles.xml before walking
 * content.xml once: automatic styles before the body, then body elements straight into a
 * QTextCursor. Formats are resolved from style chains as text is inserted and when a paragraph
 * ends. Lists are made at an item's first paragraph, tables grow a row at a time with merges
 * applied at their end, and text boxes and notes park the paragraph state on stacks and restore it
 * afterwards; note texts are appended after the body.
 */
#include "OdtReader.h"

#include "BorderedTable.h"
#include "DocumentNotes.h"
#include "platform/documents/LeftOutPictures.h"
#include "platform/images/ImageLoader.h"
#include "ListNumbering.h"
#include "SandboxedTextDocument.h"
#include "StyleInheritance.h"
#include "TableCells.h"
#include "TableMerges.h"
#include "platform/common/XmlEntities.h"
#include "ZipArchive.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace {

// Element nesting allowed in content.xml; one level deeper ends the read with an error.
constexpr int MaxDepth = 1000;

using StyleInheritance::take;

// Text settings of one style, where an empty optional leaves the setting to other styles; superSub
// is 1 for superscript and -1 for subscript. merge folds another set in field by field through
// take.
struct TextProps {
    std::optional<bool> bold, italic, underline, strike;
    std::optional<double> size;
    std::optional<QColor> color, background;
    std::optional<QString> font;
    std::optional<int> superSub;
    void merge(const TextProps &o)
    {
        take(bold, o.bold); take(italic, o.italic); take(underline, o.underline); take(strike, o.strike);
        take(size, o.size); take(color, o.color); take(background, o.background); take(font, o.font);
        take(superSub, o.superSub);
    }
};

// Paragraph settings, lengths in points, kept the same way as TextProps.
struct ParaProps {
    std::optional<Qt::Alignment> align;
    std::optional<double> left, right, indent, before, after;
    std::optional<bool> breakBefore;
    void merge(const ParaProps &o)
    {
        take(align, o.align); take(left, o.left); take(right, o.right); take(indent, o.indent);
        take(before, o.before); take(after, o.after); take(breakBefore, o.breakBefore);
    }
};

// outline is the default outline level, 0 when the attribute is missing or not a number.
struct Style {
    QString parent;
    TextProps text;
    ParaProps para;
    int outline = 0;
};

// Attribute by local name, whatever its namespace prefix.
QStringView local(const QXmlStreamAttributes &attrs, const char *name)
{
    // The first attribute with a matching local name wins; with none the view is null, which lets
    // callers tell an absent attribute from an empty one.
    for (const auto &a : attrs)
        if (a.name() == QLatin1String(name))
            return a.value();
    return {};
}

double lengthPt(QStringView v)
{
    QString s = v.toString().trimmed();
    double factor = 1.0;
    if (s.endsWith(QLatin1String("pt"))) { s.chop(2); }
    else if (s.endsWith(QLatin1String("cm"))) { s.chop(2); factor = 72 / 2.54; }
    else if (s.endsWith(QLatin1String("mm"))) { s.chop(2); factor = 72 / 25.4; }
    else if (s.endsWith(QLatin1String("in"))) { s.chop(2); factor = 72; }
    else if (s.endsWith(QLatin1String("px"))) { s.chop(2); factor = 0.75; }
    else if (s.endsWith(QLatin1String("pc"))) { s.chop(2); factor = 12; }
    else if (s.endsWith(QLatin1Char('%'))) return 0;
    return s.toDouble() * factor;
}

// How one level of a list shows its label.
struct ListLevel {
    // A level that no list style defines shows a disc with no prefix or suffix.
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    QString prefix, suffix;
};

// A text:list-level-style-bullet or -number element's level and label.
std::pair<int, ListLevel> listLevel(QStringView element, const QXmlStreamAttributes &a)
{
    ListLevel level;
    if (element == QLatin1String("list-level-style-number")) {
        const auto fmt = local(a, "num-format");
        level.style = QTextListFormat::ListDecimal;
        if (fmt == QLatin1String("a")) level.style = QTextListFormat::ListLowerAlpha;
        else if (fmt == QLatin1String("A")) level.style = QTextListFormat::ListUpperAlpha;
        else if (fmt == QLatin1String("i")) level.style = QTextListFormat::ListLowerRoman;
        else if (fmt == QLatin1String("I")) level.style = QTextListFormat::ListUpperRoman;
        level.prefix = ListNumbering::affix(local(a, "num-prefix").toString());
        level.suffix = ListNumbering::affix(local(a, "num-suffix").toString());
    }
    return {local(a, "level").toInt(), level};
}

bool isListLevelStyle(QStringView element)
{
    // Image bullets and any other level styles are not read, so their levels keep the default
    // disc.
    return element == QLatin1String("list-level-style-bullet") || element == QLatin1String("list-level-style-number");
}

// Holds all reading state for one document: the style tables, the cursor where the text grows, and
// stacks for spans, links, lists, tables, text boxes and notes. Each push in readContent has its
// pop at the matching end element.
class Reader
{
public:
    // The cursor starts at the document's start, whose empty block the first paragraph takes.
    Reader(const ZipArchive &zip, SandboxedTextDocument *doc, DocumentNotes *notes)
        : m_zip(zip), m_doc(doc), m_notes(notes), m_cursor(doc)
    {
    }
    void readStyles(const QByteArray &xml);
    bool readContent(const QByteArray &xml, QString *error);

private:
    void readStyleProps(QXmlStreamReader &r, Style *style);
    TextProps textOf(const QString &name) const;
    ParaProps paraOf(const QString &name) const;
    int outlineOf(const QString &name) const;
    QTextCharFormat charFormat() const;
    void startBlock();
    void finishParagraph();
    void endParagraph();
    void insertText(const QString &text);
    bool startCell(QXmlStreamReader &r, QString *error);
    void enterNote(DocumentNotes::Kind kind, int number);
    void leaveNote();
    void enterTextBox();
    void leaveTextBox();
    // Whether the innermost open table belongs to the current flow.
    bool ownTable() const { return !m_tables.empty() && (m_flows.empty() || m_tables.size() > m_flows.back().tables); }

    const ZipArchive &m_zip;
    SandboxedTextDocument *m_doc;
    DocumentNotes *m_notes;
    QTextCursor m_cursor;
    // Named, default and automatic styles share one table; a later style of the same name replaces
    // an earlier one, so automatic styles from content.xml win over styles.xml.
    QHash<QString, Style> m_styles;
    QHash<QString, QHash<int, ListLevel>> m_listStyles;
    // True while the cursor's block is still unused, so the next paragraph takes it instead of
    // inserting another.
    bool m_blockFresh = true;
    int m_paragraphDepth = 0; // > 0 inside text:p / text:h
    // This block continues a paragraph that a text box interrupted.
    bool m_continued = false;
    // Styles of the open text:span elements, innermost last; all are merged over the paragraph
    // style.
    std::vector<QString> m_spanStyles;
    QString m_paraStyle;
    int m_heading = 0;
    // hrefs of the open text:a elements; the innermost one links the text, and an empty one links
    // nothing.
    std::vector<QString> m_links;
    int m_images = 0;
    // style may be empty for a nested list, which then numbers with the nearest outer style; list
    // is made at the first item's paragraph.
    struct OpenList { QString style; QTextList *list = nullptr; bool continues = false; };
    std::vector<OpenList> m_lists;
    // The last list made for each list style and depth, for lists that
    // continue the numbering of an earlier one.
    QHash<QString, QTextList *> m_lastLists;
    // Set by text:list-item and cleared once the item's first paragraph has its marker, so the
    // item's later paragraphs are plain.
    bool m_inListItem = false;
    // cols is the sum of the declared column repeats and sizes the first row; row stays -1 until a
    // first cell makes the QTextTable.
    struct TableContext {
        QTextTable *table = nullptr;
        int cols = 0;
        int row = -1;
        int col = 0;          // the next free column of the row
        bool rowOpen = false; // the row exists in the QTextTable
        TableMerges merges;
    };
    std::vector<TableContext> m_tables;
    // Counts the cells of every table through place; a refusal ends the read with why() as the
    // error.
    TableCells m_cells;
    // The paragraph a text box interrupts.
    struct BoxContext {
        int paragraphDepth;
        QString paraStyle;
        std::vector<QString> spanStyles;
        int heading;
        bool inListItem;
    };
    std::vector<BoxContext> m_boxes;
    // The body's place while a note's text is read.
    struct Flow {
        QTextCursor cursor;
        bool blockFresh, continued;
        int paragraphDepth;
        QString paraStyle;
        std::vector<QString> spanStyles;
        int heading;
        std::vector<OpenList> lists;
        QHash<QString, QTextList *> lastLists;
        bool inListItem;
        // Sizes of the table and text-box stacks on entry; entries above them belong to the note.
        size_t tables, boxes;
        // Element depth of the text:note, matched when its end element arrives.
        int depth;
    };
    std::vector<Flow> m_flows;
};

// Reads a style element's children up to and including its end tag, which the caller then must not
// count again. depth starts at 1 for the style already open, and properties are taken from a child
// at any level.
void Reader::readStyleProps(QXmlStreamReader &r, Style *style)
{
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) { --depth; continue; }
        if (t != QXmlStreamReader::StartElement) continue;
        ++depth;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("text-properties")) {
            TextProps &p = style->text;
            const auto weight = local(a, "font-weight");
            // "bold" or a numeric weight of 600 or more is bold; "normal" or 400 sets it off
            // explicitly.
            if (!weight.isEmpty()) p.bold = weight == QLatin1String("bold") || weight.toInt() >= 600;
            const auto fs = local(a, "font-style");
            if (!fs.isEmpty()) p.italic = fs == QLatin1String("italic") || fs == QLatin1String("oblique");
            const auto ul = local(a, "text-underline-style");
            if (!ul.isEmpty()) p.underline = ul != QLatin1String("none");
            const auto lt = local(a, "text-line-through-style");
            if (!lt.isEmpty()) p.strike = lt != QLatin1String("none");
            const auto size = local(a, "font-size");
            // Sizes in percent of a parent are skipped, and a size is kept only strictly between 0
            // and 2000 points.
            if (!size.isEmpty() && !size.endsWith(QLatin1Char('%'))) {
                const double pt = lengthPt(size);
                if (pt > 0 && pt < 2000) p.size = pt;
            }
            const auto color = local(a, "color");
            // Only colours written with '#' are read; keywords such as transparent leave the
            // setting unset.
            if (color.startsWith(QLatin1Char('#'))) p.color = QColor(color.toString());
            const auto bg = local(a, "background-color");
            if (bg.startsWith(QLatin1Char('#'))) p.background = QColor(bg.toString());
            // font-name is preferred over font-family, and quotes around family names are removed.
            QString font = local(a, "font-name").toString();
            if (font.isEmpty()) font = local(a, "font-family").toString();
            font.remove(QLatin1Char('\''));
            if (!font.isEmpty()) p.font = font;
            const auto pos = local(a, "text-position");
            // text-position begins with super or sub, or with a signed percentage: "33% 58%" is
            // superscript, "-33% 58%" subscript, and "0% 100%" leaves it unset.
            if (pos.startsWith(QLatin1String("super"))) p.superSub = 1;
            else if (pos.startsWith(QLatin1String("sub"))) p.superSub = -1;
            else if (pos.startsWith(QLatin1Char('-'))) p.superSub = -1;
            else if (!pos.isEmpty() && pos.at(0).isDigit() && !pos.startsWith(QLatin1String("0"))) p.superSub = 1;
        } else if (r.name() == QLatin1String("paragraph-properties")) {
            ParaProps &p = style->para;
            const auto align = local(a, "text-align");
            // start, left and any other given value align left; end and right align right.
            if (align == QLatin1String("center")) p.align = Qt::AlignHCenter;
            else if (align == QLatin1String("end") || align == QLatin1String("right")) p.align = Qt::AlignRight;
            else if (align == QLatin1String("justify")) p.align = Qt::AlignJustify;
            else if (!align.isEmpty()) p.align = Qt::AlignLeft;
            // Presence, not emptiness, decides: a margin written as 0 is still recorded.
            if (!local(a, "margin-left").isNull()) p.left = lengthPt(local(a, "margin-left"));
            if (!local(a, "margin-right").isNull()) p.right = lengthPt(local(a, "margin-right"));
            if (!local(a, "text-indent").isNull()) p.indent = lengthPt(local(a, "text-indent"));
            if (!local(a, "margin-top").isNull()) p.before = lengthPt(local(a, "margin-top"));
            if (!local(a, "margin-bottom").isNull()) p.after = lengthPt(local(a, "margin-bottom"));
            // Only a page break is read; other break-before values leave it unset.
            if (local(a, "break-before") == QLatin1String("page")) p.breakBefore = true;
        }
    }
}

// A default-style is stored under "@default-" plus its family, e.g. "@default-paragraph", the base
// that charFormat and finishParagraph merge under every paragraph. Reading stops at any body
// element.
void Reader::readStyles(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // The list-style being read, so its level styles attach to it; cleared at its end.
    QString listStyle;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) {
            if (r.name() == QLatin1String("list-style"))
                listStyle.clear();
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        const auto a = r.attributes();
        if (n == QLatin1String("body"))
            break;
        if (n == QLatin1String("style") || n == QLatin1String("default-style")) {
            Style style;
            style.parent = local(a, "parent-style-name").toString();
            style.outline = local(a, "default-outline-level").toInt();
            const QString name = n == QLatin1String("default-style")
                ? QStringLiteral("@default-") + local(a, "family").toString()
                : local(a, "name").toString();
            readStyleProps(r, &style);
            m_styles.insert(name, style);
        } else if (n == QLatin1String("list-style")) {
            listStyle = local(a, "name").toString();
        } else if (!listStyle.isEmpty() && isListLevelStyle(n)) {
            const auto [level, format] = listLevel(n, a);
            m_listStyles[listStyle].insert(level, format);
        }
    }
}

TextProps Reader::textOf(const QString &name) const
{
    TextProps p;
    // Folds in the text settings of every style on the chain from name through its parents.
    for (const Style *s : StyleInheritance::chain(m_styles, name, &Style::parent))
        p.merge(s->text);
    return p;
}

ParaProps Reader::paraOf(const QString &name) const
{
    ParaProps p;
    for (const Style *s : StyleInheritance::chain(m_styles, name, &Style::parent))
        p.merge(s->para);
    return p;
}

int Reader::outlineOf(const QString &name) const
{
    QString cur = name;
    // Walks up through at most 16 styles and returns the first positive outline level: a style
    // with none whose parent has 2 gives 2. A missing style or an empty name gives 0.
    for (int i = 0; i < 16 && !cur.isEmpty(); ++i) {
        const auto it = m_styles.constFind(cur);
        if (it == m_styles.constEnd())
            break;
        if (it->outline > 0)
            return it->outline;
        cur = it->parent;
    }
    return 0;
}

QTextCharFormat Reader::charFormat() const
{
    // The run's format merges default paragraph text, then the paragraph's style, then each span
    // from outermost to innermost. Unset switches become an explicit off, so each run carries its
    // own weight, slant, underline and strike-out.
    TextProps p = m_styles.value(QStringLiteral("@default-paragraph")).text;
    p.merge(textOf(m_paraStyle));
    for (const QString &s : m_spanStyles)
        p.merge(textOf(s));
    QTextCharFormat f;
    f.setFontWeight(p.bold.value_or(false) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic.value_or(false));
    f.setFontUnderline(p.underline.value_or(false));
    f.setFontStrikeOut(p.strike.value_or(false));
    if (p.size) f.setFontPointSize(*p.size);
    if (p.font) f.setFontFamilies({*p.font});
    if (p.color && p.color->isValid()) f.setForeground(*p.color);
    if (p.background && p.background->isValid()) f.setBackground(*p.background);
    if (p.superSub && *p.superSub > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (p.superSub && *p.superSub < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Inside a link the innermost href applies; the text is underlined and coloured blue only when
    // no style gives a colour.
    if (!m_links.empty() && !m_links.back().isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(m_links.back());
        if (!p.color) f.setForeground(QColor(0, 0, 238));
        f.setFontUnderline(true);
    }
    return f;
}

void Reader::startBlock()
{
    // The block's formats stay empty here; finishParagraph sets them once the paragraph ends.
    if (!m_blockFresh)
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_blockFresh = false;
}

void Reader::finishParagraph()
{
    // Formats the block the cursor is in once its text is written; unset lengths become 0 and an
    // unset alignment left.
    ParaProps p = m_styles.value(QStringLiteral("@default-paragraph")).para;
    p.merge(paraOf(m_paraStyle));
    QTextBlockFormat bf;
    bf.setAlignment(p.align.value_or(Qt::AlignLeft));
    bf.setLeftMargin(p.left.value_or(0));
    bf.setRightMargin(p.right.value_or(0));
    bf.setTextIndent(p.indent.value_or(0));
    bf.setTopMargin(p.before.value_or(0));
    bf.setBottomMargin(p.after.value_or(0));
    if (p.breakBefore.value_or(false))
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // A text:h's own level wins; a text:p takes its style chain's outline level, and anything
    // above 6 is shown as 6.
    int heading = m_heading;
    if (!heading)
        heading = outlineOf(m_paraStyle);
    if (heading > 0)
        bf.setHeadingLevel(std::min(heading, 6));
    m_cursor.setBlockFormat(bf);
    QTextCharFormat blockChar = charFormat();
    // The block's char format drops the link, so the anchor stays only on the runs that carry it.
    blockChar.setAnchor(false);
    m_cursor.setBlockCharFormat(blockChar);
    if (m_inListItem && !m_lists.empty()) {
        m_inListItem = false; // only the item's first paragraph carries the marker
        OpenList &level = m_lists.back();
        if (level.list) {
            level.list->add(m_cursor.block());
        } else {
            // The innermost non-empty style among the open lists names the numbering, so a nested
            // list without a style of its own uses its parent's.
            QString styleName;
            for (const auto &l : m_lists)
                if (!l.style.isEmpty())
                    styleName = l.style;
            const int depth = int(m_lists.size());
            // e.g. "L1/2" for a second-level list of style L1; the last list made under this key
            // is remembered.
            const QString key = styleName + QLatin1Char('/') + QString::number(depth);
            // A continuing list joins the last list made for the same key, so its items carry on
            // that numbering; with none recorded a new list starts.
            if (QTextList *earlier = level.continues ? m_lastLists.value(key) : nullptr) {
                level.list = earlier;
                earlier->add(m_cursor.block());
            } else {
                const ListLevel format = m_listStyles.value(styleName).value(depth);
                QTextListFormat lf;
                lf.setStyle(format.style);
                lf.setNumberPrefix(format.prefix);
                lf.setNumberSuffix(format.suffix);
                lf.setIndent(depth);
                level.list = m_cursor.createList(lf);
            }
            m_lastLists.insert(key, level.list);
        }
    }
    m_heading = 0;
}

void Reader::insertText(const QString &text)
{
    m_cursor.insertText(text, charFormat());
}

// The end of a text:p or text:h.
void Reader::endParagraph()
{
    // length() counts the block separator, so a length of 1 means the block holds no text.
    if (m_continued && m_cursor.block().length() <= 1) {
        // A text box ended the paragraph: drop the empty rest.
        const QTextBlock previous = m_cursor.block().previous();
        if (previous.isValid() && QTextCursor(previous).currentFrame() == m_cursor.currentFrame()) {
            // At the start of the empty block this removes the separator before it, joining the
            // block to the previous one.
            m_cursor.deletePreviousChar();
        } else {
            // Across a frame edge the blocks are not joined: the empty block stays, fresh for the
            // next paragraph.
            m_blockFresh = true;
        }
        m_continued = false;
        m_heading = 0;
        return;
    }
    finishParagraph();
    m_continued = false;
}

// A table cell: placed at the row's next free column. Nothing is merged
// until the table is complete, so the table can still grow safely.
bool Reader::startCell(QXmlStreamReader &r, QString *error)
{
    TableContext &tc = m_tables.back();
    const auto a = r.attributes();
    // Repeats are clamped to 1..512; the content is written once, at the cell's first column, and
    // the next column moves past all the repeats.
    const int repeated = std::clamp(local(a, "number-columns-repeated").toInt(), 1, 512);
    m_cells.write();
    // A row is made only when its first cell arrives, so a row without cells adds nothing. The
    // first row takes the declared columns, clamped to 1..512; later rows take the table's current
    // width.
    if (!tc.rowOpen) {
        const int columns = tc.table ? tc.table->columns() : std::clamp(tc.cols, 1, 512);
        // A new row's cells are counted before they exist; a refusal stops the read.
        if (!m_cells.place(columns)) {
            *error = m_cells.why();
            return false;
        }
        if (!tc.table) {
            tc.table = insertBorderedTable(m_cursor, 1, columns);
            tc.row = 0;
        } else {
            tc.table->appendRows(1);
            ++tc.row;
        }
        tc.rowOpen = true;
    }
    const int col = tc.col;
    // A covered cell only moves the next column on, capped at 512; its content is skipped with it.
    if (r.name() == QLatin1String("covered-table-cell")) {
        tc.col = std::min(col + repeated, 512);
        r.skipCurrentElement();
        return true;
    }
    const int rows = std::clamp(local(a, "number-rows-spanned").toInt(), 1, 1 << 20);
    const int span = std::clamp(local(a, "number-columns-spanned").toInt(), 1, 512);
    // A cell needs its span or its repeats, whichever is wider: at column 3 with span 2 it needs 5
    // columns.
    const int needed = col + std::max(span, repeated);
    if (needed > 512) {
        *error = QStringLiteral("the document's table is too wide");
        return false;
    }
    if (needed > tc.table->columns()) {
        // Widening adds a column to every row, so each new cell is counted: 3 rows widened from 4
        // to 6 columns count 6.
        if (!m_cells.place(qint64(needed - tc.table->columns()) * tc.table->rows())) {
            *error = m_cells.why();
            return false;
        }
        tc.table->appendColumns(needed - tc.table->columns());
    }
    if (rows > 1 || span > 1)
        tc.merges.add(tc.row, col, rows, span);
    // The covered cells that follow a spanning cell take the columns it spans.
    tc.col = col + repeated;
    // The cell's first block is fresh, so the cell's first paragraph takes it.
    m_cursor = tc.table->cellAt(tc.row, col).firstCursorPosition();
    m_blockFresh = true;
    return true;
}

void Reader::enterNote(DocumentNotes::Kind kind, int number)
{
    // Saves the whole body state with the table and text-box stack sizes; the note's depth is
    // filled in by the caller after the push.
    m_flows.push_back({m_cursor, m_blockFresh, m_continued, m_paragraphDepth, m_paraStyle, m_spanStyles, m_heading,
                       m_lists, m_lastLists, m_inListItem, m_tables.size(), m_boxes.size(), 0});
    m_cursor = m_notes->begin(kind, number);
    m_blockFresh = true; // the label's block is the note's first paragraph
    m_continued = false;
    m_paragraphDepth = 0;
    m_spanStyles.clear();
    // The note's lists and remembered lists start empty, so numbering inside a note never joins
    // the body's.
    m_lists.clear();
    m_lastLists.clear();
    m_inListItem = false;
    m_heading = 0;
}

void Reader::leaveNote()
{
    // A paragraph still open in the note is finished before the body state returns.
    if (m_paragraphDepth > 0)
        finishParagraph();
    Flow f = std::move(m_flows.back());
    m_flows.pop_back();
    // Tables and text boxes opened in the note and left open are dropped, down to the sizes saved
    // on entry.
    m_tables.resize(std::min(m_tables.size(), f.tables));
    m_boxes.resize(std::min(m_boxes.size(), f.boxes));
    m_cursor = f.cursor;
    m_blockFresh = f.blockFresh;
    m_continued = f.continued;
    m_paragraphDepth = f.paragraphDepth;
    m_paraStyle = f.paraStyle;
    m_spanStyles = f.spanStyles;
    m_heading = f.heading;
    m_lists = f.lists;
    m_lastLists = f.lastLists;
    m_inListItem = f.inListItem;
}

// A text box is read where it is anchored: the paragraph so far ends, the
// box's paragraphs follow, and the rest of the paragraph comes after them.
void Reader::enterTextBox()
{
    BoxContext box{m_paragraphDepth, m_paraStyle, m_spanStyles, m_heading, m_inListItem};
    // With text already in the block, the paragraph so far is finished now, marker and all, so the
    // resumed part must not add the list marker again.
    if (m_paragraphDepth > 0) {
        if (m_cursor.block().length() > 1) {
            finishParagraph();
            box.inListItem = false;
        } else {
            m_blockFresh = true; // nothing yet: the box's first paragraph takes the block
        }
    }
    m_boxes.push_back(std::move(box));
    m_paragraphDepth = 0;
    m_spanStyles.clear();
    m_inListItem = false;
    m_heading = 0;
}

void Reader::leaveTextBox()
{
    if (m_paragraphDepth > 0)
        finishParagraph();
    BoxContext box = std::move(m_boxes.back());
    m_boxes.pop_back();
    m_paragraphDepth = box.paragraphDepth;
    m_paraStyle = box.paraStyle;
    m_spanStyles = box.spanStyles;
    m_heading = box.heading;
    m_inListItem = box.inListItem;
    // If the interrupted paragraph is still open, its rest goes into a new block, marked continued
    // so that endParagraph drops it when nothing follows.
    if (m_paragraphDepth > 0) {
        startBlock();
        m_continued = true;
    }
}

bool Reader::readContent(const QByteArray &xml, QString *error)
{
    QXmlStreamReader r(xml);
    // Counts open elements; each skipCurrentElement consumes an end element too, so a manual
    // decrement follows it.
    int depth = 0;
    bool inBody = false;
    // Size of the latest draw:frame, used for the image inside it.
    QString frameWidth, frameHeight;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            // Checked at every element start, so a stop request ends the read with its message.
            if (m_doc->stopRequested()) {
                *error = SandboxedTextDocument::stoppedMessage();
                return false;
            }
            if (++depth > MaxDepth) {
                *error = QStringLiteral("the document is nested too deeply");
                return false;
            }
            const auto n = r.name();
            const auto a = r.attributes();
            // Before office:text only automatic styles are read; office:text is recognised by a
            // namespace URI ending in office:1.0.
            if (!inBody) {
                if (n == QLatin1String("automatic-styles")) {
                    // Read the automatic styles in one pass through a sub-reader of the same stream.
                    int sdepth = 1;
                    QString listStyle;
                    while (sdepth > 0 && !r.atEnd()) {
                        const auto tt = r.readNext();
                        if (tt == QXmlStreamReader::EndElement) {
                            --sdepth;
                            if (r.name() == QLatin1String("list-style"))
                                listStyle.clear();
                            continue;
                        }
                        if (tt != QXmlStreamReader::StartElement)
                            continue;
                        ++sdepth;
                        const auto aa = r.attributes();
                        if (r.name() == QLatin1String("style")) {
                            Style style;
                            style.parent = local(aa, "parent-style-name").toString();
                            style.outline = local(aa, "default-outline-level").toInt();
                            const QString name = local(aa, "name").toString();
                            readStyleProps(r, &style);
                            // readStyleProps consumed the style's end tag, so the count taken for
                            // its start is undone here.
                            --sdepth;
                            m_styles.insert(name, style);
                        } else if (r.name() == QLatin1String("list-style")) {
                            listStyle = local(aa, "name").toString();
                        } else if (!listStyle.isEmpty() && isListLevelStyle(r.name())) {
                            const auto [level, format] = listLevel(r.name(), aa);
                            m_listStyles[listStyle].insert(level, format);
                        }
                    }
                    // The loop above consumed the automatic-styles end tag.
                    --depth;
                } else if (n == QLatin1String("text") && r.namespaceUri().endsWith(QLatin1String("office:1.0"))) {
                    inBody = true;
                }
                continue;
            }
            if (n == QLatin1String("p") || n == QLatin1String("h")) {
                // Only the outermost paragraph starts a block and sets its styles; nested ones
                // just deepen the count.
                if (m_paragraphDepth == 0) {
                    startBlock();
                    m_paraStyle = local(a, "style-name").toString();
                    m_spanStyles.clear();
                    // A text:h without a usable outline-level is level 1.
                    m_heading = n == QLatin1String("h") ? std::max(1, local(a, "outline-level").toInt()) : 0;
                }
                ++m_paragraphDepth;
            } else if (n == QLatin1String("span")) {
                m_spanStyles.push_back(local(a, "style-name").toString());
            } else if (n == QLatin1String("a")) {
                m_links.push_back(local(a, "href").toString());
            } else if (n == QLatin1String("s")) {
                const int c = std::clamp(local(a, "c").toInt(), 1, 1000);
                insertText(QString(c, QLatin1Char(' ')));
            } else if (n == QLatin1String("tab")) {
                insertText(QStringLiteral("\t"));
            } else if (n == QLatin1String("line-break")) {
                insertText(QString(QChar::LineSeparator));
            } else if (n == QLatin1String("list")) {
                // A list continues the numbering when continue-numbering is true or continue-list
                // names any list; which list it joins is decided by style and depth in
                // finishParagraph.
                m_lists.push_back({local(a, "style-name").toString(), nullptr,
                                   local(a, "continue-numbering") == QLatin1String("true") || !local(a, "continue-list").isEmpty()});
            } else if (n == QLatin1String("list-item") || n == QLatin1String("list-header")) {
                // A text:list-header opens an item that shows no marker.
                m_inListItem = n == QLatin1String("list-item");
            } else if (n == QLatin1String("frame")) {
                frameWidth = local(a, "width").toString();
                frameHeight = local(a, "height").toString();
            } else if (n == QLatin1String("text-box")) {
                enterTextBox();
            } else if (n == QLatin1String("image")) {
                const QString href = local(a, "href").toString();
                // Only pictures inside the package are read: no scheme, no absolute path, and
                // nothing that climbs out after cleanPath, e.g. "Pictures/../../x" becomes "../x"
                // and is dropped.
                if (!href.isEmpty() && !href.contains(QLatin1String("://")) && !href.startsWith(QLatin1Char('/'))) {
                    const QString path = QDir::cleanPath(href);
                    if (!path.startsWith(QLatin1String(".."))) {
                        // At most 64 MiB is read; an unreadable or undecodable picture is noted as
                        // left out under its path.
                        const QImage image = ImageLoader::fromData(m_zip.read(path, 64 * 1024 * 1024).value_or(QByteArray()), path);
                        if (image.isNull())
                            LeftOutPictures::add(*m_doc, path);
                        if (!image.isNull()) {
                            if (m_paragraphDepth == 0)
                                startBlock();
                            const QString name = QStringLiteral("velmora-image:%1").arg(++m_images);
                            m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
                            QTextImageFormat f;
                            f.setName(name);
                            // Frame sizes in points become pixels at 96 per inch: 72pt × 4/3 = 96.
                            // Without both sizes the picture keeps its own size.
                            const double w = lengthPt(frameWidth), h = lengthPt(frameHeight);
                            if (w > 0 && h > 0) {
                                f.setWidth(w * 4 / 3);
                                f.setHeight(h * 4 / 3);
                            }
                            m_cursor.insertImage(f);
                        }
                    }
                }
                r.skipCurrentElement();
                --depth;
            } else if (n == QLatin1String("note")) {
                // The note's mark stays in the text; its text goes after the body.
                const auto kind = local(a, "note-class") == QLatin1String("endnote") ? DocumentNotes::Kind::Endnote
                                                                                   : DocumentNotes::Kind::Footnote;
                // Notes are taken only from the body flow: a note inside a note, or a zero from
                // addReference, skips the whole element.
                const int number = m_notes && m_flows.empty() ? m_notes->addReference(m_cursor, charFormat(), kind) : 0;
                if (number == 0) {
                    r.skipCurrentElement();
                    --depth;
                    continue;
                }
                enterNote(kind, number);
                m_flows.back().depth = depth;
            } else if (n == QLatin1String("table")) {
                // Every table gets a context, even one inside a note or box; ownTable sends rows
                // and cells only to the innermost table of the current flow.
                m_tables.push_back(TableContext());
            } else if (n == QLatin1String("table-column") && ownTable()) {
                m_tables.back().cols += std::clamp(local(a, "number-columns-repeated").toInt(), 1, 512);
            } else if (n == QLatin1String("table-row") && ownTable()) {
                m_tables.back().rowOpen = false;
                m_tables.back().col = 0;
            } else if ((n == QLatin1String("table-cell") || n == QLatin1String("covered-table-cell")) && ownTable()) {
                const bool covered = n == QLatin1String("covered-table-cell");
                if (!startCell(r, error))
                    return false;
                // startCell consumed a covered cell's end tag, so its depth is undone here.
                if (covered)
                    --depth;
            } else if (n == QLatin1String("tracked-changes") || n == QLatin1String("annotation")
                       || n == QLatin1String("sequence-decls") || n == QLatin1String("note-citation")
                       || n == QLatin1String("variable-decls") || n == QLatin1String("table-of-content-source")
                       || n == QLatin1String("forms")) {
                // Tracked changes keep the deleted text here: the body shows them accepted.
                r.skipCurrentElement();
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (!inBody)
                continue;
            const auto n = r.name();
            if (n == QLatin1String("p") || n == QLatin1String("h")) {
                // The paragraph ends only when its outermost text:p or text:h closes.
                if (m_paragraphDepth > 0 && --m_paragraphDepth == 0)
                    endParagraph();
            } else if (n == QLatin1String("span")) {
                if (!m_spanStyles.empty())
                    m_spanStyles.pop_back();
            } else if (n == QLatin1String("a")) {
                if (!m_links.empty())
                    m_links.pop_back();
            } else if (n == QLatin1String("list")) {
                if (!m_lists.empty())
                    m_lists.pop_back();
            } else if (n == QLatin1String("text-box")) {
                // Only a box of the current flow closes, so a box end inside a note cannot pop a
                // box opened in the body.
                if (!m_boxes.empty() && (m_flows.empty() || m_boxes.size() > m_flows.back().boxes))
                    leaveTextBox();
            } else if (n == QLatin1String("note")) {
                // depth is already decremented, so the note's own end has depth + 1 equal to its
                // saved depth.
                if (!m_flows.empty() && m_flows.back().depth == depth + 1)
                    leaveNote();
            } else if (n == QLatin1String("table") && ownTable()) {
                // Merges are applied now that every row exists; the cursor moves to the block
                // after the table, which the next paragraph takes.
                TableContext tc = std::move(m_tables.back());
                m_tables.pop_back();
                if (tc.table) {
                    tc.merges.apply(tc.table);
                    m_cursor = tc.table->lastCursorPosition();
                    m_cursor.movePosition(QTextCursor::NextBlock);
                    m_blockFresh = true;
                }
            } else if (n == QLatin1String("text") && depth <= 2) {
                inBody = false;
            }
        } else if (t == QXmlStreamReader::Characters && inBody && m_paragraphDepth > 0) {
            // Runs of white space count as one space; text:s carries the rest.
            static const QRegularExpression space(QStringLiteral("[ \\t\\r\\n]+"));
            // A newline and indentation between two words become one space; text outside a
            // paragraph, such as white space between elements, is ignored.
            QString text = r.text().toString();
            text.replace(space, QStringLiteral(" "));
            if (!text.isEmpty())
                insertText(text);
        }
    }
    // A parse error anywhere fails the read, even after part of the body was written.
    if (r.hasError()) {
        *error = QStringLiteral("the document's XML is damaged (%1)").arg(r.errorString());
        return false;
    }
    return true;
}

} // namespace

// content.xml is required, styles.xml optional and capped at 64 MiB. A declared entity in either
// refuses the document before any parsing. Named styles are read first so that automatic styles of
// the same name replace them, and notes are appended only after the body reads through.
bool OdtReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error)
{
    ZipArchive zip;
    if (!zip.open(data, error))
        return false;
    const auto content = zip.read(QStringLiteral("content.xml"));
    if (!content) {
        *error = QStringLiteral("the document has no readable content");
        return false;
    }
    const auto styles = zip.read(QStringLiteral("styles.xml"), 64 * 1024 * 1024);
    if (XmlEntities::declared(*content) || (styles && XmlEntities::declared(*styles))) {
        *error = XmlEntities::refusal();
        return false;
    }
    DocumentNotes notes;
    Reader reader(zip, doc, &notes);
    if (styles)
        reader.readStyles(*styles);
    if (!reader.readContent(*content, error))
        return false;
    notes.appendTo(doc);
    return true;
}
