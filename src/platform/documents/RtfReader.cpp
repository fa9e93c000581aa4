/*
 * Converts an RTF byte stream into a SandboxedTextDocument with a Parser that scans the bytes once
 * and keeps one State per open group. run() tokenizes the input. A '{' pushes a copy of the
 * current State. A '}' pops it and calls groupEnded, which commits what a destination gathered:
 * font names, styles, list labels, field instructions and pictures. Control words go to
 * controlWord. Raw and escaped bytes collect in m_bytes until they are decoded in the active code
 * page, and decoded body text waits in m_pending until flush() writes it with the current
 * character format. Tables are built lazily as cell text arrives. Footnotes and text boxes
 * redirect the cursor, and a note saves the body's place in m_body until its group closes. Any
 * failure recorded in m_failure stops the loop.
 */
#include "RtfReader.h"

#include "BorderedTable.h"
#include "ContainedFolder.h"
#include "platform/common/CodePageDecoder.h"
#include "DocumentNotes.h"
#include "platform/documents/LeftOutPictures.h"
#include "platform/images/ImageLoader.h"
#include "ListNumbering.h"
#include "SandboxedTextDocument.h"
#include "TableCells.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <optional>
#include <vector>

namespace {

// run refuses to open a group once the state stack holds this many entries. Every '{' pushes a
// full copy of State, so this bounds both the memory used and the depth of saved formatting.
constexpr int MaxGroupDepth = 2000;

// Where the current group's text goes. The value is inherited by nested groups because '{' copies
// the State. With Skip, both text and control words are dropped until that group closes.
enum class Dest {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    FieldInst,
    Pict,
    NeXTGraphic,
    LevelText,
    // A shape's instructions: only its text (\shptxt) is read.
    ShapeInstance,
};

// Formatting in force inside one group. Changes made inside a group are undone when the group's
// copy is popped. Font size is kept in half points. Indents and spacing are in twips, which
// applyBlockFormat divides by 20 to get points. color and highlight index m_colors, and 0 means
// the default. superSub is 1 for superscript, -1 for subscript and 0 for neither.
struct State {
    Dest dest = Dest::Normal;
    bool bold = false, italic = false, underline = false, strike = false;
    int superSub = 0;
    int font = -1;
    // 24 half points is 12 pt, the size that \plain restores.
    int halfPoints = 24;
    int color = 0;
    int highlight = 0;
    int uc = 1;
    QString href;
    // Paragraph properties.
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
    // -1 means the paragraph sets no outline level; applyBlockFormat then uses the level of its
    // style.
    int outline = -1;
    int styleIndex = 0;
    // 0 means the paragraph belongs to no list; other values are \ls numbers, looked up through
    // m_overrideToList.
    int listOverride = 0;
    int listLevel = 0;
    bool inTable = false;
    bool pageBreakBefore = false;
    bool dropCap = false;
    // Text marked as a tracked deletion.
    bool deleted = false;
};

// How one level of a list shows its label.
struct ListLevel {
    // These defaults apply when a level has no \levelnfc or \leveltext: a disc bullet, no prefix
    // and "." after the number.
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    QString prefix;
    QString suffix = QStringLiteral(".");
};

// Maps the \levelnfc format codes 0 to 4 onto Qt list styles. Any other code, including bullets,
// yields ListDisc.
QTextListFormat::Style listStyle(int nfc)
{
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    default: return QTextListFormat::ListDisc;
    }
}

// A picture being read. When both hex text and a \bin payload are present, groupEnded uses binary.
// The goal size is in twips and the scales are percentages, so 100 means unscaled.
struct Pict {
    QByteArray hex;
    QByteArray binary;
    int goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
};

class Parser
{
public:
    Parser(const QByteArray &data, SandboxedTextDocument *doc, const ContainedFolder *attachments, DocumentNotes *notes)
        : m_data(data), m_doc(doc), m_notes(notes), m_cursor(doc), m_attachments(attachments)
    {
    }
    bool run(QString *error);

private:
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void text(const QString &s);
    // 8-bit text (a run of bytes or a \'hh escape) in the current code page.
    void bytes(const char *data, qsizetype size);
    void flushBytes();
    int codePage() const;
    void flush();
    void endParagraph(bool newBlock);
    void applyBlockFormat();
    QTextCharFormat charFormat() const;
    void ensureTableCell();
    void leaveTable();
    void groupEnded(const State &closed);
    void insertImage(const QImage &image, double widthPt, double heightPt);
    void enterNote(DocumentNotes::Kind kind);
    void leaveNote();
    void enterTextBox();
    void leaveTextBox();

    // The innermost group's state. run pushes the root State first and stops when the root group
    // closes, so the stack is never empty here.
    State &st() { return m_stack.back(); }

    QByteArray m_data;
    SandboxedTextDocument *m_doc;
    DocumentNotes *m_notes;
    QTextCursor m_cursor;
    const ContainedFolder *m_attachments;
    // Why the document cannot be read, found while reading it.
    QString m_failure;
    std::vector<State> m_stack;
    // Decoded body text that has not been written yet. It is flushed before any formatting change,
    // so each run of text keeps the format it was typed in.
    QString m_pending;
    // Text gathered for a non-body destination: a font or style name, a field instruction, an
    // attachment name or a level text.
    QString m_destText;
    // Code pages: the document's (\ansicpg), each font's (\fcharset, \cpg).
    CodePageDecoder m_decoder;
    // The document's code page. \ansicpg (when the decoder knows the page), \mac, \pc and \pca
    // replace it.
    int m_ansiCodePage = 1252;
    QHash<int, int> m_fontCodePage;
    int m_defaultFont = -1;
    // Bytes not yet decoded, and the code page they were gathered in.
    QByteArray m_bytes;
    int m_bytesCodePage = 0;
    QHash<int, QString> m_fonts;
    QSet<int> m_modernFonts;  // \fmodern: the fixed-pitch family
    int m_currentFont = -1;
    std::vector<QColor> m_colors;
    // The components of the colour entry being read. m_colorSeen separates an entry with no
    // components, which is stored as an invalid QColor meaning automatic, from an explicit black.
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSeen = false;
    // Maps a style index to its 0-based outline level, filled from the stylesheet.
    QHash<int, int> m_styleOutline;
    int m_styleDefIndex = 0;
    int m_styleDefOutline = -1;
    // Lists: listid -> its levels, override ls -> listid.
    QHash<int, std::vector<ListLevel>> m_listLevels;
    std::vector<ListLevel> m_listDef;
    QHash<int, int> m_overrideToList;
    int m_overrideListId = 0;
    // Keyed by listOverride * 16 + level. A key stays here so that later paragraphs join the same
    // QTextList and continue its numbering.
    QHash<int, QTextList *> m_lists;
    // Fields: instruction text and their group depth.
    struct Field { size_t depth; QString inst; };
    // Open fields, innermost last. depth is the stack size when \field was read. run pops a field
    // once the stack shrinks below that depth, which happens when the group holding \field closes.
    std::vector<Field> m_fields;
    Pict m_pict;
    int m_skipChars = 0;
    // Set after an attachment group so that the placeholder character following it can be dropped.
    bool m_dropAttachmentChar = false;
    // Tables.
    QTextTable *m_table = nullptr;
    // The current table cell. m_col can equal the column count after a row's last \cell.
    int m_row = -1, m_col = 0;
    // The number of \cellx words since \trowd, which is the width the next row needs.
    int m_rowCells = 0;
    // The cell budget. place() reserves cells before Qt creates them, write() is called at each
    // \cell, and why() explains a refusal.
    TableCells m_cells;
    // True when the next cell text must open a new row. It starts true so that a table's first row
    // is not mistaken for a continuation.
    bool m_rowEnded = true;
    // Whether the current block already holds something this parser wrote. Several steps use it to
    // avoid leaving an empty paragraph behind.
    bool m_blockUsed = false;
    // A nested table's cell ended (\nestcell): the next text starts a paragraph.
    bool m_nestBreak = false;
    // Counts inserted images so that each one gets its own resource name.
    int m_images = 0;
    // The body's place while a note's text is read; the group depth of the note.
    struct Flow {
        QTextCursor cursor;
        QTextTable *table;
        int row, col, rowCells;
        bool rowEnded, blockUsed;
        QHash<int, QTextList *> lists;
    };
    // Set only while a note is being read.
    std::optional<Flow> m_body;
    // The stack size when the note's group opened, or 0 outside a note. A note inside a note is
    // skipped, so one saved Flow is enough.
    size_t m_noteDepth = 0;
    bool m_trimNoteStart = false;
    // Set by run's look-ahead for \ftnalt just before \footnote is handled.
    bool m_nextNoteIsEndnote = false;
    // Text boxes (\shptxt) being read, by group depth; whether the paragraph
    // after the box continues one it interrupted.
    std::vector<size_t> m_boxDepths;
    // Set when a text box closes. endParagraph then skips the empty remainder of the paragraph the
    // box interrupted.
    bool m_continued = false;
};

// Picks the code page for bytes arriving now. Inside the font table, it uses the font being
// defined, so that font names decode in their own charset. Elsewhere it uses the group's \f, or
// \deff when none is set. Fonts without a known charset or \cpg fall back to the document's page.
int Parser::codePage() const
{
    if (m_stack.back().dest == Dest::FontTable)
        return m_fontCodePage.value(m_currentFont, m_ansiCodePage);
    const int font = m_stack.back().font >= 0 ? m_stack.back().font : m_defaultFont;
    return m_fontCodePage.value(font, m_ansiCodePage);
}

// Bytes are dropped in Skip and in shape instructions. A change of code page between runs flushes
// the earlier bytes first, so each run decodes with its own page.
void Parser::bytes(const char *data, qsizetype size)
{
    if (st().dest == Dest::Skip || st().dest == Dest::ShapeInstance)
        return;
    const int cp = codePage();
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
        flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(data, size);
}

// Decodes the bytes gathered so far: a double-byte character may arrive as
// two \'hh escapes, so bytes are decoded together once something else comes.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString decoded = m_decoder.decode(m_bytes, m_bytesCodePage);
    m_bytes.clear();
    text(decoded);
}

// Builds the character format from the innermost state. A colour or highlight is applied only when
// its index lies inside the colour table and names a real entry. For example, \cf2 with three
// entries uses m_colors[2], while \cf5 keeps the default colour. Link text is always underlined
// and anchored.
QTextCharFormat Parser::charFormat() const
{
    const State &s = m_stack.back();
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline || !s.href.isEmpty());
    f.setFontStrikeOut(s.strike);
    if (s.superSub > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (s.superSub < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (s.font >= 0 && m_fonts.contains(s.font))
        f.setFontFamilies({m_fonts.value(s.font)});
    if (s.font >= 0 && m_modernFonts.contains(s.font))
        f.setFontFixedPitch(true);
    // A size of 0 or below leaves the point size unset; 24 half points becomes 12 pt.
    if (s.halfPoints > 0)
        f.setFontPointSize(s.halfPoints / 2.0);
    if (s.color > 0 && size_t(s.color) < m_colors.size() && m_colors[size_t(s.color)].isValid())
        f.setForeground(m_colors[size_t(s.color)]);
    if (s.highlight > 0 && size_t(s.highlight) < m_colors.size() && m_colors[size_t(s.highlight)].isValid())
        f.setBackground(m_colors[size_t(s.highlight)]);
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
        // A link without its own colour gets a blue foreground.
        if (s.color <= 0)
            f.setForeground(QColor(0, 0, 238));
    }
    return f;
}

// Creates the table, or a new row, the first time text or a \cell needs it. Nothing is placed
// outside body text or after a failure. Before Qt makes any cells, the cells it is about to create
// are counted against m_cells. If the budget refuses them, m_failure is set and run stops.
void Parser::ensureTableCell()
{
    if (!st().inTable || st().dest != Dest::Normal || !m_failure.isEmpty())
        return;
    // Qt makes a table's cells when it gets a row or column: they are
    // counted before.
    qint64 places = 0;
    // The first row needs one cell per \cellx, and at least one. For a new row, the count is a row
    // at the current width plus each new column across every row including the new one. For
    // example, a 2-column, 4-row table whose next row has 5 cells counts 2 + 3 * 5 = 17.
    if (!m_table)
        places = std::max(1, m_rowCells);
    else if (m_rowEnded)
        places = m_table->columns() + qint64(std::max(0, m_rowCells - m_table->columns())) * (m_table->rows() + 1);
    if (!m_cells.place(places)) {
        m_failure = m_cells.why();
        return;
    }
    if (!m_table) {
        const int cols = std::max(1, m_rowCells);
        // A table placed in an empty paragraph would leave that paragraph
        // behind as a blank line; fold it into the previous one instead.
        if (!m_blockUsed && m_cursor.block().length() <= 1 && m_cursor.block().previous().isValid()
            && !QTextCursor(m_cursor.block().previous()).currentTable())
            m_cursor.deletePreviousChar();
        // The table starts as one row wide enough for the current row; later rows widen it when
        // needed.
        m_table = insertBorderedTable(m_cursor, 1, cols);
        m_row = 0;
        m_col = 0;
        m_rowEnded = false;
        m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
        m_blockUsed = false;
    } else if (m_rowEnded) {
        // appendColumns adds cells to every existing row, which is why the count above multiplies
        // by rows + 1.
        m_table->appendRows(1);
        ++m_row;
        m_col = 0;
        if (m_rowCells > m_table->columns())
            m_table->appendColumns(m_rowCells - m_table->columns());
        m_rowEnded = false;
        m_cursor = m_table->cellAt(m_row, 0).firstCursorPosition();
        m_blockUsed = false;
    }
}

// Moves the cursor to the block after the table, so that non-table text continues below it.
void Parser::leaveTable()
{
    if (!m_table)
        return;
    m_cursor = m_table->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_table = nullptr;
    m_blockUsed = false;
}

// Writes pending text. Table placement happens first, so the text lands in the proper cell, or
// below a table the paragraph has left.
void Parser::flush()
{
    if (m_pending.isEmpty())
        return;
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    // A nested table's cell ended after some text. Its next text starts a new paragraph in the
    // same outer cell.
    if (m_nestBreak) {
        m_nestBreak = false;
        m_cursor.insertBlock(QTextBlockFormat(), charFormat());
    }
    m_cursor.insertText(m_pending, charFormat());
    m_pending.clear();
    m_blockUsed = true;
}

// Formats the block that is ending. Twips are divided by 20 to give points. Outline levels 0 to 5
// become heading levels 1 to 6, and other levels are ignored; \outlinelevel2, for instance, gives
// heading 3. Without \outlinelevel, the paragraph's style supplies the level.
void Parser::applyBlockFormat()
{
    const State &s = st();
    QTextBlockFormat bf;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Out-of-range \q values are clamped, so the array index stays 0 to 3.
    bf.setAlignment(aligns[std::clamp(s.align, 0, 3)]);
    bf.setLeftMargin(s.leftIndent / 20.0);
    bf.setRightMargin(s.rightIndent / 20.0);
    bf.setTextIndent(s.firstIndent / 20.0);
    bf.setTopMargin(s.spaceBefore / 20.0);
    bf.setBottomMargin(s.spaceAfter / 20.0);
    int outline = s.outline;
    if (outline < 0)
        outline = m_styleOutline.value(s.styleIndex, -1);
    if (outline >= 0 && outline < 6)
        bf.setHeadingLevel(outline + 1);
    if (s.pageBreakBefore)
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    m_cursor.setBlockFormat(bf);
    if (s.listOverride > 0 && !s.inTable) {
        // For example, \ls3\ilvl1 gives key 3 * 16 + 1 = 49. Levels are clamped to 0 to 8, so each
        // key stays unique per override.
        const int key = s.listOverride * 16 + std::clamp(s.listLevel, 0, 8);
        QTextList *list = m_lists.value(key);
        if (list) {
            list->add(m_cursor.block());
        } else {
            const int listId = m_overrideToList.value(s.listOverride, 0);
            // An \ls absent from the override table maps to list id 0, and an unknown list id
            // yields no levels. Such a level falls back to the ListLevel defaults.
            const std::vector<ListLevel> levels = m_listLevels.value(listId);
            const int level = std::clamp(s.listLevel, 0, 8);
            const ListLevel format = size_t(level) < levels.size() ? levels[size_t(level)] : ListLevel();
            QTextListFormat lf;
            lf.setStyle(format.style);
            lf.setNumberPrefix(format.prefix);
            lf.setNumberSuffix(format.suffix);
            lf.setIndent(level + 1);
            // The first paragraph with this key creates the list; the ones after it are added to
            // it.
            m_lists.insert(key, m_cursor.createList(lf));
        }
    } else if (s.listOverride == 0) {
        // A paragraph outside any list interrupts the numbering of all lists.
        m_lists.clear();
    }
}

// Ends the paragraph being written: pending text is placed, the block format is applied, and, when
// newBlock is set, a fresh block opens. \cell passes false because the cell's own block ends at
// the cell boundary.
void Parser::endParagraph(bool newBlock)
{
    flush();
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    // The paragraph a text box interrupted has no text after the box, so there is nothing left to
    // format.
    if (m_continued) {
        m_continued = false;
        if (!m_blockUsed && m_cursor.block().length() <= 1)
            return; // a text box ended the paragraph: its rest is empty
    }
    applyBlockFormat();
    if (newBlock) {
        m_cursor.insertBlock(QTextBlockFormat(), charFormat());
        m_blockUsed = false;
    }
}

// Routes decoded text to the current destination. Body text goes to m_pending, and names and
// instructions go to m_destText. Picture data is kept as Latin-1 hex text, and all other
// destinations drop their text.
void Parser::text(const QString &s)
{
    // Only the very next piece of text is examined. Anything other than the placeholder character
    // clears the flag and is kept.
    if (m_dropAttachmentChar) {
        m_dropAttachmentChar = false;
        if (s == QString(QChar(0xAC)) || s == QString(QChar(0xFFFC)))
            return;
    }
    switch (st().dest) {
    case Dest::Normal:
        if (st().deleted)
            break; // a tracked deletion, accepted
        // The leading spaces of a note are removed across pieces until the first text that is not
        // a space arrives.
        if (m_trimNoteStart) {
            // A note's text starts after its label, which brings its own space.
            QString rest = s;
            while (!rest.isEmpty() && rest.front().isSpace())
                rest.remove(0, 1);
            if (rest.isEmpty())
                break;
            m_trimNoteStart = false;
            m_pending += rest;
            break;
        }
        m_pending += s;
        break;
    case Dest::FontTable:
    case Dest::StyleSheet:
    case Dest::FieldInst:
    case Dest::NeXTGraphic:
    case Dest::LevelText:
        m_destText += s;
        break;
    case Dest::Pict:
        m_pict.hex += s.toLatin1();
        break;
    default:
        break;
    }
}


// Adds the image as a document resource and inserts it at the cursor. The size in points is
// multiplied by 4/3, which gives pixels at 96 per inch. Without a positive width and height, the
// image keeps its natural size. A null image inserts nothing.
void Parser::insertImage(const QImage &image, double widthPt, double heightPt)
{
    if (image.isNull() || st().dest == Dest::Skip)
        return;
    flush();
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    const QString name = QStringLiteral("velmora-image:%1").arg(++m_images);
    m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    if (widthPt > 0 && heightPt > 0) {
        f.setWidth(widthPt * 4.0 / 3.0);
        f.setHeight(heightPt * 4.0 / 3.0);
    }
    m_cursor.insertImage(f);
    m_blockUsed = true;
}

// Called after the pop, with the closed group's state, so st() is the parent group. Most cases
// commit only when the outermost group of their destination closes, which they detect from the
// parent having a different destination.
void Parser::groupEnded(const State &closed)
{
    switch (closed.dest) {
    case Dest::FontTable: {
        // A font entry such as {\f1\fswiss Arial;} leaves "Arial;" in m_destText; the semicolon is
        // removed.
        QString name = m_destText.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        if (m_currentFont >= 0 && !name.isEmpty())
            m_fonts.insert(m_currentFont, name.trimmed());
        m_destText.clear();
        break;
    }
    case Dest::StyleSheet:
        // The stylesheet group itself closing only discards leftovers. Each style entry inside it
        // commits its own definition.
        if (st().dest != Dest::StyleSheet) {
            m_destText.clear();
            break;
        }
        {
            QString name = m_destText.trimmed();
            if (name.endsWith(QLatin1Char(';')))
                name.chop(1);
            int outline = m_styleDefOutline;
            // A style without \outlinelevel still counts as a heading if its name starts with
            // "heading ". "Heading 4" gives outline 3; a name whose number does not parse gives
            // -1, which is not stored.
            if (outline < 0 && name.startsWith(QLatin1String("heading "), Qt::CaseInsensitive))
                outline = name.mid(8).toInt() - 1;
            if (outline >= 0)
                m_styleOutline.insert(m_styleDefIndex, outline);
            m_destText.clear();
            m_styleDefIndex = 0;
            m_styleDefOutline = -1;
        }
        break;
    case Dest::NeXTGraphic: {
        QString name = m_destText.trimmed();
        m_destText.clear();
        // The attachment name ends at the first space; the remaining words are not used.
        const int space = name.indexOf(QLatin1Char(' '));
        if (space > 0)
            name = name.left(space);
        // Names containing ".." are not looked up. Files are read up to 64 MiB.
        if (m_attachments && !name.isEmpty() && !name.contains(QLatin1String(".."))) {
            // An attachment that is missing, too large or unreadable, or a
            // folder attached (any file may be, not only pictures), is left
            // out; one that leads out of the package or is no stored file (a
            // pipe, a device) fails the document.
            ContainedFile::Failure failure;
            const std::optional<QByteArray> bytes = m_attachments->read(name, 64 * 1024 * 1024, &failure);
            using Problem = ContainedFile::Problem;
            const bool hostile = failure.problem == Problem::Outside || failure.problem == Problem::SystemFile
                                 || failure.problem == Problem::NotRegular;
            if (bytes) {
                const QImage image = ImageLoader::fromData(*bytes, name);
                if (image.isNull())
                    LeftOutPictures::add(*m_doc, name);
                // Pixels become points at 0.75 each, and insertImage converts them back. A null
                // image has been recorded as left out, and nothing is inserted for it.
                insertImage(image, image.width() * 0.75, image.height() * 0.75);
            } else if (hostile && m_failure.isEmpty()) {
                m_failure = QStringLiteral("the attachment ") + failure.message;
            }
        }
        // The character standing in for the attachment follows the group; text() drops it.
        m_dropAttachmentChar = true;
        break;
    }
    case Dest::Pict: {
        if (st().dest == Dest::Pict)
            break; // nested group inside the picture
        // A \bin payload takes precedence. Otherwise, characters that are not hex digits, such as
        // line breaks, are removed before the hex text is decoded.
        QByteArray bytes = m_pict.binary;
        if (bytes.isEmpty()) {
            QByteArray hex;
            hex.reserve(m_pict.hex.size());
            for (char c : std::as_const(m_pict.hex))
                if (std::isxdigit(uchar(c)))
                    hex += c;
            bytes = QByteArray::fromHex(hex);
        }
        const QImage image = ImageLoader::fromData(bytes);
        // A picture in a skipped group is not reported as left out.
        if (image.isNull() && st().dest != Dest::Skip)
            LeftOutPictures::add(*m_doc, QString());
        // Goal twips divided by 20 give points, scaled by a percentage. For example, \picwgoal2880
        // with \picscalex50 gives 144 * 0.5 = 72 pt.
        double w = m_pict.goalW / 20.0 * m_pict.scaleX / 100.0;
        double h = m_pict.goalH / 20.0 * m_pict.scaleY / 100.0;
        m_pict = Pict();
        insertImage(image, w, h);
        break;
    }
    // For example, {\leveltext\'02\'00.;} gathers a length character, a placeholder and ".;".
    // Dropping the length and the semicolon leaves a placeholder followed by ".", so the prefix is
    // empty and the suffix is ".". The text before the first placeholder and after the last one
    // become the affixes.
    case Dest::LevelText:
        if (st().dest != Dest::LevelText) {
            // The level's text: its length, then the label with \'00…\'08
            // standing for the numbers of the levels.
            QString text = m_destText.mid(1);
            m_destText.clear();
            if (text.endsWith(QLatin1Char(';')))
                text.chop(1);
            qsizetype first = -1, last = -1;
            for (qsizetype k = 0; k < text.size(); ++k) {
                if (text.at(k).unicode() < 9) {
                    if (first < 0)
                        first = k;
                    last = k;
                }
            }
            if (first >= 0 && !m_listDef.empty()) {
                m_listDef.back().prefix = ListNumbering::affix(text.left(first));
                m_listDef.back().suffix = ListNumbering::affix(text.mid(last + 1));
            }
        }
        break;
    case Dest::FieldInst:
        // Instruction text is appended to the innermost open field once its outermost \fldinst
        // group closes.
        if (st().dest != Dest::FieldInst && !m_fields.empty()) {
            m_fields.back().inst += m_destText;
            m_destText.clear();
        }
        break;
    default:
        break;
    }
}

// Handles a control word in a fixed order: skipped and shape groups first, then document settings,
// destinations, fields, destination-specific words, special characters, tables and formatting. A
// word without a parameter, or with a non-zero one, switches a toggle on, so \b turns bold on and
// \b0 turns it off.
void Parser::controlWord(const QByteArray &w, bool hasParam, int param)
{
    State &s = st();
    const bool on = !hasParam || param != 0;
    if (s.dest == Dest::Skip)
        return;
    // Inside shape instructions, only \shptxt matters. It turns this group into body text read as
    // a text box.
    if (s.dest == Dest::ShapeInstance) {
        if (w == "shptxt") {
            s.dest = Dest::Normal;
            enterTextBox();
        }
        return;
    }
    if (w == "ansicpg" && hasParam) {
        if (m_decoder.isKnown(param))
            m_ansiCodePage = param;
        return;
    }
    if (w == "mac") { m_ansiCodePage = 10000; return; }
    if (w == "pc") { m_ansiCodePage = 437; return; }
    if (w == "pca") { m_ansiCodePage = 850; return; }
    if (w == "deff" && hasParam) { m_defaultFont = param; return; }

    // Destinations.
    if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (w == "colortbl") { s.dest = Dest::ColorTable; return; }
    if (w == "stylesheet") { s.dest = Dest::StyleSheet; return; }
    if (w == "listtable") { s.dest = Dest::ListTable; return; }
    if (w == "listoverridetable") { s.dest = Dest::ListOverrideTable; return; }
    if (w == "fldinst") { s.dest = Dest::FieldInst; m_destText.clear(); return; }
    if (w == "pict") { s.dest = Dest::Pict; m_pict = Pict(); return; }
    if (w == "NeXTGraphic") { s.dest = Dest::NeXTGraphic; m_destText.clear(); return; }
    if (w == "shpinst") { s.dest = Dest::ShapeInstance; return; }
    // Only a note met at the top level of body text is read. A note inside a note, or inside
    // another destination, is skipped.
    if (w == "footnote") {
        if (m_noteDepth == 0 && s.dest == Dest::Normal)
            enterNote(m_nextNoteIsEndnote ? DocumentNotes::Kind::Endnote : DocumentNotes::Kind::Footnote);
        else
            s.dest = Dest::Skip; // a note inside a note
        return;
    }
    // These groups hold no body text, or nothing this reader shows, so their contents are dropped.
    static const QSet<QByteArray> skipped = {
        "info", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr", "footerf",
        "pn", "pntext", "listtext", "nonshppict", "nonesttables", "xmlnstbl", "themedata",
        "colorschememapping", "latentstyles", "datastore", "generator", "rsidtbl", "mmathPr",
        "pgdsctbl", "filetbl", "revtbl", "annotation", "atnid", "atnauthor", "object", "objdata",
        "bkmkstart", "bkmkend", "fldtype", "company", "operator", "author", "title", "template",
        "txe", "xe", "tc", "private", "userprops", "docvar", "wgrffmtfilter", "ftnsep",
        "ftnsepc", "aftnsep", "aftnsepc", "listpicture", "panose", "falt", "sp"};
    if (skipped.contains(w)) {
        s.dest = Dest::Skip;
        return;
    }
    if (w == "field") {
        // Flushing first keeps the text before the field out of its link format.
        flush();
        m_fields.push_back({m_stack.size(), QString()});
        return;
    }
    if (w == "fldrslt") {
        if (!m_fields.empty()) {
            // Matches HYPERLINK "url", optionally followed by \l "anchor". An empty url with an
            // anchor gives a link to "#anchor"; for example, HYPERLINK "" \l "sec2" gives "#sec2".
            // href is set in the \fldrslt group's state, so the link ends with that group.
            static const QRegularExpression link(QStringLiteral("HYPERLINK\\s+\"([^\"]*)\"(?:\\s+\\\\l\\s+\"([^\"]*)\")?"));
            const auto m = link.match(m_fields.back().inst);
            flush();
            if (m.hasMatch())
                s.href = m.captured(1).isEmpty() ? QLatin1Char('#') + m.captured(2) : m.captured(1);
        }
        return;
    }

    // In the font table, \f starts a new entry and clears its name. The other words attach
    // properties to that entry; a charset counts only when it maps to a code page the decoder
    // knows.
    if (s.dest == Dest::FontTable) {
        if (w == "f") {
            m_currentFont = param;
            m_destText.clear();
        } else if (w == "fmodern") {
            m_modernFonts.insert(m_currentFont);
        } else if (w == "fcharset") {
            if (const int cp = CodePageDecoder::codePageOfCharset(param); cp && m_decoder.isKnown(cp))
                m_fontCodePage.insert(m_currentFont, cp);
        } else if (w == "cpg" && m_decoder.isKnown(param)) {
            m_fontCodePage.insert(m_currentFont, param);
        }
        return;
    }
    // Colour components are gathered here and committed when run meets the entry's ';'.
    if (s.dest == Dest::ColorTable) {
        if (w == "red") { m_red = param; m_colorSeen = true; }
        else if (w == "green") { m_green = param; m_colorSeen = true; }
        else if (w == "blue") { m_blue = param; m_colorSeen = true; }
        return;
    }
    if (s.dest == Dest::StyleSheet) {
        if (w == "s") m_styleDefIndex = param;
        else if (w == "outlinelevel") m_styleDefOutline = param;
        return;
    }
    if (s.dest == Dest::ListTable) {
        // \list starts a new definition. At most 9 levels are kept, matching the 0 to 8 clamp used
        // in applyBlockFormat.
        if (w == "list") {
            m_listDef.clear();
        } else if (w == "listlevel") {
            if (m_listDef.size() < 9)
                m_listDef.push_back(ListLevel());
        } else if ((w == "levelnfc" || w == "levelnfcn") && !m_listDef.empty()) {
            m_listDef.back().style = listStyle(param);
        } else if (w == "leveltext") {
            s.dest = Dest::LevelText;
            m_destText.clear();
        } else if (w == "listid") {
            // The id stores a copy of the levels read so far, so the levels must come before
            // \listid inside the list.
            m_listLevels.insert(param, m_listDef);
        }
        return;
    }
    if (s.dest == Dest::ListOverrideTable) {
        // \listid sets the list id that the following \ls maps to.
        if (w == "listid") m_overrideListId = param;
        else if (w == "ls") m_overrideToList.insert(param, m_overrideListId);
        return;
    }
    if (s.dest == Dest::Pict) {
        if (w == "picwgoal") m_pict.goalW = param;
        else if (w == "pichgoal") m_pict.goalH = param;
        else if (w == "picscalex") m_pict.scaleX = param;
        else if (w == "picscaley") m_pict.scaleY = param;
        return;
    }
    if (s.dest != Dest::Normal) {
        if (w == "u" && hasParam)
            text(QString(QChar(ushort(param))));
        return;
    }

    // Special characters. A deleted paragraph mark, or the end of a drop
    // cap's paragraph, joins the paragraph to the next.
    if (w == "par" || w == "sect") {
        if (s.deleted || s.dropCap)
            flush();
        else
            endParagraph(true);
        return;
    }
    if (w == "column") { endParagraph(true); return; }
    // m_nestBreak is set only if the cell held something, so an empty nested cell adds no blank
    // paragraph.
    if (w == "nestcell" || w == "nestrow") {
        // Cells of a nested table become paragraphs of the outer cell.
        flush();
        m_nestBreak = m_blockUsed;
        return;
    }
    // The flag stays in the group's state, so the next paragraph gets a page break before it when
    // its format is applied.
    if (w == "page") { flush(); endParagraph(true); st().pageBreakBefore = true; return; }
    if (w == "line") { text(QString(QChar::LineSeparator)); return; }
    if (w == "tab") { text(QStringLiteral("\t")); return; }
    if (w == "emdash") { text(QString(QChar(0x2014))); return; }
    if (w == "endash") { text(QString(QChar(0x2013))); return; }
    if (w == "bullet") { text(QString(QChar(0x2022))); return; }
    if (w == "lquote") { text(QString(QChar(0x2018))); return; }
    if (w == "rquote") { text(QString(QChar(0x2019))); return; }
    if (w == "ldblquote") { text(QString(QChar(0x201C))); return; }
    if (w == "rdblquote") { text(QString(QChar(0x201D))); return; }
    if (w == "u") {
        if (hasParam)
            text(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
        m_skipChars = s.uc;
        return;
    }
    if (w == "uc") { s.uc = std::max(0, param); return; }

    // Tables.
    if (w == "trowd") { m_rowCells = 0; return; }
    if (w == "cellx") { ++m_rowCells; return; }
    if (w == "intbl") { s.inTable = true; return; }
    if (w == "cell") {
        // Each \cell is counted by m_cells before anything else happens.
        m_cells.write();
        s.inTable = true;
        endParagraph(false);
        m_nestBreak = false;
        // Calling this here makes an empty cell still create its table or row.
        ensureTableCell();
        if (m_table && m_col + 1 < m_table->columns()) {
            ++m_col;
            m_cursor = m_table->cellAt(m_row, m_col).firstCursorPosition();
            m_blockUsed = false;
        } else {
            // After the row's last column, m_col points past the end, and no cell cursor is
            // opened.
            m_col = m_table ? m_table->columns() : 0;
        }
        return;
    }
    if (w == "row") {
        // Pending text stays in the current cell; the next cell text opens a new row.
        flush();
        m_rowEnded = true;
        return;
    }

    // Formatting.
    if (w == "plain") {
        s.bold = s.italic = s.underline = s.strike = false;
        s.superSub = 0; s.font = -1; s.halfPoints = 24; s.color = 0; s.highlight = 0;
        s.deleted = false;
        return;
    }
    if (w == "pard") {
        flush();
        s.align = 0; s.leftIndent = s.rightIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
        s.outline = -1; s.styleIndex = 0; s.listOverride = 0; s.listLevel = 0; s.inTable = false;
        s.pageBreakBefore = false; s.dropCap = false;
        return;
    }
    // Flushing here gives pending text the format that was in force before this word changes it.
    flush();
    State &t = st();
    if (w == "b") t.bold = on;
    else if (w == "i") t.italic = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulwave" || w == "ulth")
        t.underline = on;
    else if (w == "ulnone") t.underline = false;
    else if (w == "strike" || w == "striked") t.strike = on;
    else if (w == "super") t.superSub = 1;
    else if (w == "sub") t.superSub = -1;
    else if (w == "nosupersub") t.superSub = 0;
    else if (w == "f") t.font = param;
    else if (w == "fs") t.halfPoints = param;
    else if (w == "cf") t.color = param;
    else if (w == "highlight" || w == "cb" || w == "chcbpat") t.highlight = param;
    else if (w == "ql") t.align = 0;
    else if (w == "qc") t.align = 1;
    else if (w == "qr") t.align = 2;
    else if (w == "qj") t.align = 3;
    else if (w == "li") t.leftIndent = param;
    else if (w == "ri") t.rightIndent = param;
    else if (w == "fi") t.firstIndent = param;
    else if (w == "sb") t.spaceBefore = param;
    else if (w == "sa") t.spaceAfter = param;
    else if (w == "outlinelevel") t.outline = param;
    else if (w == "s") t.styleIndex = param;
    else if (w == "ls") t.listOverride = param;
    else if (w == "ilvl") t.listLevel = param;
    else if (w == "pagebb") t.pageBreakBefore = true;
    else if (w == "dropcapli" || w == "dropcapt") t.dropCap = on;
    else if (w == "deleted") t.deleted = on;
}

// Called as the note's group closes, with the note's own state.
void Parser::leaveNote()
{
    flush();
    if (m_blockUsed || m_cursor.block().length() > 1) {
        applyBlockFormat();
    } else if (m_cursor.block().previous().isValid()
               && QTextCursor(m_cursor.block().previous()).currentFrame() == m_cursor.currentFrame()) {
        m_cursor.deletePreviousChar(); // the empty paragraph a final \par leaves
    }
    const Flow f = std::move(*m_body);
    m_body.reset();
    m_cursor = f.cursor;
    m_table = f.table;
    m_row = f.row;
    m_col = f.col;
    m_rowCells = f.rowCells;
    m_rowEnded = f.rowEnded;
    m_blockUsed = f.blockUsed;
    m_lists = f.lists;
    m_noteDepth = 0;
    m_trimNoteStart = false;
    m_nestBreak = false;
}

// A text box is read where it is anchored: the paragraph so far ends, the
// box's paragraphs follow, and the rest of the paragraph comes after them.
void Parser::enterTextBox()
{
    flush();
    if (m_blockUsed || m_cursor.block().length() > 1)
        endParagraph(true);
    m_boxDepths.push_back(m_stack.size());
}

// Called as the box's group closes, with the box's own state.
void Parser::leaveTextBox()
{
    // Ends the box's last paragraph if it holds anything, then flags that the interrupted
    // paragraph continues.
    m_boxDepths.pop_back();
    flush();
    if (m_blockUsed || m_cursor.block().length() > 1)
        endParagraph(true);
    m_continued = true;
}

// The note's reference is inserted at the body cursor with the current character format. A number
// of 0, or no notes object, means the note is not added, and its group is skipped instead.
void Parser::enterNote(DocumentNotes::Kind kind)
{
    flush();
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    const int number = m_notes ? m_notes->addReference(m_cursor, charFormat(), kind) : 0;
    if (number == 0) {
        st().dest = Dest::Skip;
        return;
    }
    // The reference mark now occupies the body block, so the saved state counts that block as
    // used.
    m_blockUsed = true;
    m_body = Flow{m_cursor, m_table, m_row, m_col, m_rowCells, m_rowEnded, m_blockUsed, m_lists};
    m_cursor = m_notes->begin(kind, number);
    m_table = nullptr;
    m_rowEnded = true;
    m_blockUsed = true; // the label
    m_lists.clear();
    m_noteDepth = m_stack.size();
    m_trimNoteStart = true;
    State &s = st();
    // The note's own state leaves the body's table and list, so its paragraphs do not rejoin them.
    s.inTable = false;
    s.listOverride = 0;
}


// Scans the data byte by byte. It returns false with a message when a failure is recorded, a stop
// is requested, nesting passes MaxGroupDepth, or a \bin runs past the end. Checks for a stop
// happen only at '{' and '\\', so a long plain run is read without interruption.
bool Parser::run(QString *error)
{
    if (!m_data.startsWith("{\\rtf")) {
        *error = QStringLiteral("the file is not an RTF document");
        return false;
    }
    m_stack.push_back(State());
    // Undo history is turned off for the whole read.
    m_doc->setUndoRedoEnabled(false);
    const qsizetype n = m_data.size();
    const char *d = m_data.constData();
    qsizetype i = 0;
    while (i < n) {
        if (!m_failure.isEmpty()) {
            *error = m_failure;
            return false;
        }
        const char c = d[i];
        if (c == '{' || c == '\\') {
            if (m_doc->stopRequested()) {
                *error = SandboxedTextDocument::stoppedMessage();
                return false;
            }
        }
        if (c == '{') {
            flushBytes();
            flush();
            if (int(m_stack.size()) >= MaxGroupDepth) {
                *error = QStringLiteral("the RTF document is nested too deeply");
                return false;
            }
            m_stack.push_back(m_stack.back());
            ++i;
            // "{\*\dest": skip unless we know it.
            if (i + 1 < n && d[i] == '\\' && d[i + 1] == '*') {
                i += 2;
                while (i < n && (d[i] == ' ' || d[i] == '\r' || d[i] == '\n'))
                    ++i;
                qsizetype j = i + 1;
                while (j < n && std::isalpha(uchar(d[j])))
                    ++j;
                const QByteArray word(d + i + 1, j - i - 1);
                // pandoc marks its notes ignorable too: {\*\footnote …}.
                static const QSet<QByteArray> known = {"fldinst", "shppict", "listtable", "listoverridetable", "shpinst",
                                                       "footnote"};
                if (!known.contains(word))
                    st().dest = Dest::Skip;
            }
            continue;
        }
        if (c == '}') {
            flushBytes();
            flush();
            // The root group has closed, so anything after it is ignored.
            if (m_stack.size() <= 1)
                break; // the document's own group has closed
            // Note and text box depths are recorded as the stack size while their group is on top,
            // so these checks must come before the pop.
            if (m_noteDepth == m_stack.size())
                leaveNote();
            if (!m_boxDepths.empty() && m_boxDepths.back() == m_stack.size())
                leaveTextBox();
            const State closed = m_stack.back();
            m_stack.pop_back();
            groupEnded(closed);
            if (!m_failure.isEmpty()) {
                *error = m_failure;
                return false;
            }
            // Fields whose group has closed are discarded. Their link, held in the closed group's
            // state, has already ended.
            while (!m_fields.empty() && m_fields.back().depth > m_stack.size())
                m_fields.pop_back();
            ++i;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char e = d[i];
            if (std::isalpha(uchar(e))) {
                qsizetype j = i;
                // Words are cut at 32 letters. Only the first 10 digits of a parameter count, and
                // the value is clamped to ±1,000,000,000 so that it fits in an int. For example,
                // \fs99999999999 becomes 1000000000.
                while (j < n && j - i < 32 && std::isalpha(uchar(d[j])))
                    ++j;
                const QByteArray word(d + i, j - i);
                bool hasParam = false;
                long long param = 0;
                bool neg = false;
                if (j < n && d[j] == '-') {
                    neg = true;
                    ++j;
                }
                int digits = 0;
                while (j < n && std::isdigit(uchar(d[j]))) {
                    if (digits < 10)
                        param = param * 10 + (d[j] - '0');
                    ++digits;
                    ++j;
                    hasParam = true;
                }
                if (neg)
                    param = -param;
                param = std::clamp<long long>(param, -1000000000LL, 1000000000LL);
                // A single space after a control word is its delimiter and is not text.
                if (j < n && d[j] == ' ')
                    ++j;
                i = j;
                // \bin is followed by that many raw bytes, which are kept only as picture data. A
                // length reaching beyond the data marks the document as damaged.
                if (word == "bin" && hasParam) {
                    const qsizetype len = qsizetype(std::max<long long>(0, param));
                    if (len > n - i) {
                        *error = QStringLiteral("the RTF document is damaged");
                        return false;
                    }
                    if (st().dest == Dest::Pict)
                        m_pict.binary = QByteArray(d + i, len);
                    i += len;
                    continue;
                }
                if (m_skipChars > 0 && word != "u") {
                    // A control word counts as one fallback character after \u.
                    --m_skipChars;
                    continue;
                }
                flushBytes();
                // Looks past whitespace for \ftnalt, which marks the note as an endnote before
                // enterNote runs.
                if (word == "footnote") {
                    // An endnote says so right after: {\footnote\ftnalt …}.
                    qsizetype k = i;
                    while (k < n && (d[k] == ' ' || d[k] == '\r' || d[k] == '\n'))
                        ++k;
                    m_nextNoteIsEndnote = QByteArrayView(d + k, n - k).startsWith("\\ftnalt");
                }
                controlWord(word, hasParam, int(param));
                continue;
            }
            // Inside a picture, an escaped byte stays as two hex digits. Elsewhere it becomes one
            // byte, decoded together with its neighbours. An escape cut off at the end of the data
            // stops the scan.
            if (e == '\'') {
                if (i + 2 < n) {
                    const QByteArray hex(d + i + 1, 2);
                    bool ok = false;
                    const int v = hex.toInt(&ok, 16);
                    i += 3;
                    if (m_skipChars > 0) {
                        --m_skipChars;
                        continue;
                    }
                    if (ok) {
                        if (st().dest == Dest::Pict) {
                            m_pict.hex += hex;
                        } else {
                            const char byte = char(v);
                            bytes(&byte, 1);
                        }
                    }
                    continue;
                }
                break;
            }
            ++i;
            if (m_skipChars > 0) {
                --m_skipChars;
                continue;
            }
            flushBytes();
            // \~ gives a no-break space, and \_ gives a non-breaking hyphen (U+2011). \- (an
            // optional hyphen) and \* add nothing. A backslash before a line break acts as \par.
            switch (e) {
            case '\\': case '{': case '}': text(QString(QLatin1Char(e))); break;
            case '~': text(QString(QChar(0xA0))); break;
            case '_': text(QString(QChar(0x2011))); break;
            case '-': break;
            case '\r': case '\n': controlWord("par", false, 0); break;
            case '*': break;
            default: break;
            }
            continue;
        }
        // Raw line breaks carry no meaning in RTF text.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        ++i;
        if (m_skipChars > 0) {
            --m_skipChars;
            continue;
        }
        // In the colour table, every ';' ends an entry, including an empty first entry for the
        // automatic colour; other characters are ignored.
        if (st().dest == Dest::ColorTable) {
            flushBytes();
            if (c == ';') {
                m_colors.push_back(m_colorSeen ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSeen = false;
            }
            continue;
        }
        if (st().dest == Dest::Pict) {
            m_pict.hex += c;
            continue;
        }
        // Plain run of bytes.
        qsizetype j = i;
        while (j < n && d[j] != '{' && d[j] != '}' && d[j] != '\\' && d[j] != '\r' && d[j] != '\n')
            ++j;
        bytes(d + i - 1, j - i + 1);
        i = j;
    }
    flushBytes();
    flush();
    if (!m_failure.isEmpty()) {
        *error = m_failure;
        return false;
    }
    // The last paragraph gets its format here, since no \par ended it.
    applyBlockFormat();
    // Drop the empty paragraph a final \par leaves behind.
    const QTextBlock last = m_doc->lastBlock();
    if (last.isValid() && last.length() <= 1 && last.previous().isValid()) {
        QTextCursor prev(last.previous());
        // The empty last block is removed only when the block before it lies in the root frame
        // outside a table; deleting into a table or other frame would merge with it.
        if (!prev.currentTable() && prev.currentFrame() == m_doc->rootFrame()) {
            QTextCursor c(last);
            c.deletePreviousChar();
        }
    }
    return true;
}

} // namespace

// The collected notes are appended to the document only after the body has been read successfully.
bool RtfReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error,
                     const ContainedFolder *attachments)
{
    DocumentNotes notes;
    Parser parser(data, doc, attachments, &notes);
    if (!parser.run(error))
        return false;
    notes.appendTo(doc);
    return true;
}
