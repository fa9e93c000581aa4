/*
 * Converts a QTextDocument into a Word 97 binary file. Writer walks the root frame recursively
 * through block() and table(). As it goes, it appends UTF-16 text to m_text and records character
 * runs (m_runs) and paragraphs (m_paras) as byte ranges of the WordDocument stream, each with its
 * property bytes. run() does that walk first. It then places the text after a header area, packs
 * runs and paragraphs into 512-byte property pages and builds the 1Table stream from the style
 * sheet, page index tables, font table and a one-piece text table. Finally it writes the file
 * information block over the header area and passes both streams to CompoundFileWriter.
 */
#include "DocWriter.h"

#include "platform/common/ByteFields.h"
#include "CompoundFileWriter.h"
#include "ListNumbering.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <vector>

namespace {

// Property pages have this size. The text is padded to a whole number of them, so the page number
// of each property page is its byte offset divided by PageSize.
constexpr int PageSize = 512;
// Byte offset of the first character in the WordDocument stream; the zeroed area before it is
// overwritten by the file information block at the end of run().
constexpr quint32 TextStart = 0x400;
// Total table width in twips (6.5 inches), which table() divides evenly among the columns.
constexpr int TextWidthTwips = 9360;

constexpr auto put16 = ByteFields::putLE16;
constexpr auto put32 = ByteFields::putLE32;
constexpr auto app16 = ByteFields::appendLE16;
constexpr auto app32 = ByteFields::appendLE32;
// Each property is a little-endian 16-bit code followed by its operand, one byte for sprm8 and two
// for sprm16.
void sprm8(QByteArray &d, quint16 sprm, quint8 v) { app16(d, sprm); d.append(char(v)); }
void sprm16(QByteArray &d, quint16 sprm, quint16 v) { app16(d, sprm); app16(d, v); }

// A half-open byte range [fcStart, fcEnd) of the text with its character property bytes; empty
// chpx means default formatting.
struct Run {
    quint32 fcStart, fcEnd;
    QByteArray chpx;
};

// A paragraph's byte range, ending just after its mark character, with its style index and
// paragraph property bytes.
struct Para {
    quint32 fcStart, fcEnd;
    quint16 istd;
    QByteArray papx;
};

// Holds the state of one conversion; run() fills m_text, m_runs and m_paras starting from the
// empty members set at construction.
class Writer
{
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc) {}
    QByteArray run(bool *ok);

private:
    void frame(const QTextFrame *f);
    void table(const QTextTable *t);
    void block(const QTextBlock &b, bool inTable, QChar terminator);
    void addText(const QString &text, const QByteArray &chpx);
    void endParagraph(QChar mark, quint16 istd, const QByteArray &papx);
    QByteArray chpxFor(const QTextCharFormat &f);
    int fontIndex(const QString &family);
    QByteArray fkpPages(const std::vector<Run> &runs, std::vector<quint32> *firstFcs, quint32 firstPage, quint32 *endFc);
    QByteArray papxPages(const std::vector<Para> &paras, std::vector<quint32> *firstFcs, quint32 firstPage, quint32 *endFc);

    const QTextDocument &m_doc;
    // Every character written so far, including paragraph marks (\r), cell and row marks (0x07)
    // and line breaks (0x0B); the character at index cp sits at byte fcAt(cp).
    QString m_text;
    std::vector<Run> m_runs;
    std::vector<Para> m_paras;
    // Start of the paragraph being written; endParagraph() and the row-end code in table() move it
    // past each mark.
    quint32 m_paraStartFc = TextStart;
    // Fonts in table order. Runs refer to a font by its index here, so the three preset entries
    // keep indices 0 to 2 and new families are appended after them.
    QStringList m_fonts{QStringLiteral("Times New Roman"), QStringLiteral("Symbol"), QStringLiteral("Arial")};
};

// Text is stored as UTF-16, two bytes per character: cp 3 is at 0x400 + 6 = 0x406.
quint32 fcAt(qsizetype cp) { return TextStart + quint32(cp) * 2; }

// Returns the family's index and adds the family on first use. Once 200 fonts are listed, an
// unknown family gets index 0.
int Writer::fontIndex(const QString &family)
{
    int i = int(m_fonts.indexOf(family));
    if (i < 0) {
        if (m_fonts.size() >= 200)
            return 0;
        m_fonts.append(family);
        i = int(m_fonts.size()) - 1;
    }
    return i;
}

// Writes only the properties that differ from plain text, so an unformatted fragment gets an empty
// chpx, which fkpPages() stores without a record.
QByteArray Writer::chpxFor(const QTextCharFormat &f)
{
    QByteArray g;
    if (f.fontWeight() >= QFont::DemiBold) sprm8(g, 0x0835, 1);
    if (f.fontItalic()) sprm8(g, 0x0836, 1);
    if (f.fontStrikeOut()) sprm8(g, 0x0837, 1);
    if (f.fontUnderline()) sprm8(g, 0x2A3E, 1);
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) sprm8(g, 0x2A48, 1);
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) sprm8(g, 0x2A48, 2);
    // The size is stored in half-points and clamped to 2..3276: 11.5 pt gives qRound(23.0) = 23.
    if (f.fontPointSize() > 0)
        sprm16(g, 0x4A43, quint16(std::clamp(qRound(f.fontPointSize() * 2), 2, 3276)));
    // Only the first family is used, and its index is written under two property codes.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) {
        const quint16 ftc = quint16(fontIndex(families.first()));
        sprm16(g, 0x4A4F, ftc);
        sprm16(g, 0x4A51, ftc);
    }
    // The colour operand is four bytes: red, green, blue, then a zero byte.
    if (f.foreground().style() != Qt::NoBrush) {
        const QColor c = f.foreground().color();
        app16(g, 0x6870);
        g.append(char(c.red())).append(char(c.green())).append(char(c.blue())).append('\0');
    }
    // Kept at most 240 bytes so the length fits the single length byte fkpPages() writes before
    // each record.
    return g.left(240);
}

// Extends the previous run instead of adding one when its properties are identical and it ends
// where this text starts, so neighbouring fragments with equal formats share a run. Empty text
// adds nothing.
void Writer::addText(const QString &text, const QByteArray &chpx)
{
    if (text.isEmpty())
        return;
    const quint32 start = fcAt(m_text.size());
    m_text += text;
    const quint32 end = fcAt(m_text.size());
    if (!m_runs.empty() && m_runs.back().chpx == chpx && m_runs.back().fcEnd == start)
        m_runs.back().fcEnd = end;
    else
        m_runs.push_back({start, end, chpx});
}

// The mark becomes its own unformatted run. The paragraph covers m_paraStartFc up to just after
// the mark, and its papx is cut to 200 bytes.
void Writer::endParagraph(QChar mark, quint16 istd, const QByteArray &papx)
{
    addText(QString(mark), QByteArray());
    const quint32 end = fcAt(m_text.size());
    m_paras.push_back({m_paraStartFc, end, istd, papx.left(200)});
    m_paraStartFc = end;
}

// Writes the paragraph properties taken from the block format, an optional list label, the cleaned
// text of each fragment, then the terminator: \r normally, or 0x07 for a cell's last paragraph.
void Writer::block(const QTextBlock &b, bool inTable, QChar terminator)
{
    const QTextBlockFormat bf = b.blockFormat();
    QByteArray papx;
    quint16 istd = 0;
    const int heading = bf.headingLevel();
    // Heading levels 1 to 6 use styles 1 to 6 of styleSheet() and also carry level - 1 as an
    // operand; any other level stays in style 0.
    if (heading > 0 && heading <= 6) {
        istd = quint16(heading);
        sprm8(papx, 0x2640, quint8(heading - 1));
    }
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    quint8 jc = 0;
    // Center is tested before right and justify, so only one of the codes 1, 2 or 3 is written;
    // left alignment writes nothing.
    if (a & Qt::AlignHCenter) jc = 1;
    else if (a & Qt::AlignRight) jc = 2;
    else if (a & Qt::AlignJustify) jc = 3;
    if (jc) {
        sprm8(papx, 0x2403, jc);
        sprm8(papx, 0x2461, jc);
    }
    // Points become twips (×20): a left margin of 18 pt gives 360.
    int left = qRound(bf.leftMargin() * 20);
    int first = qRound(bf.textIndent() * 20);
    const QTextList *list = b.textList();
    // List items get a hanging indent of 360 twips per indent level (at least one) on top of the
    // margin, with first line at -360. Indent 2 and no margin give left = 720.
    if (list) {
        left += 360 * std::max(1, list->format().indent());
        first = -360;
    }
    // Signed values are clamped to ±31680 and stored in 16 bits as two's complement.
    if (left) sprm16(papx, 0x840F, quint16(qint16(std::clamp(left, -31680, 31680))));
    if (first) sprm16(papx, 0x8411, quint16(qint16(std::clamp(first, -31680, 31680))));
    // Right, top and bottom spacing are capped at 1500 pt (30000 twips), so they fit an unsigned
    // 16-bit operand.
    if (bf.rightMargin() > 0) sprm16(papx, 0x840E, quint16(qRound(std::min(bf.rightMargin(), 1500.0) * 20)));
    if (bf.topMargin() > 0) sprm16(papx, 0xA413, quint16(qRound(std::min(bf.topMargin(), 1500.0) * 20)));
    if (bf.bottomMargin() > 0) sprm16(papx, 0xA414, quint16(qRound(std::min(bf.bottomMargin(), 1500.0) * 20)));
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) sprm8(papx, 0x2407, 1);
    // Cell paragraphs are flagged as in a table at nesting depth 1; table() writes the same three
    // properties for empty cells and row ends.
    if (inTable) {
        sprm8(papx, 0x2416, 1);
        app16(papx, 0x6649); // sprmPItap, 4-byte operand
        app32(papx, 1);
    }
    if (list) {
        // Lists are written as their marker text; the structure needs list tables.
        addText(ListNumbering::label(b) + QLatin1Char('\t'), chpxFor(b.charFormat()));
    }
    // Images are skipped. Line and paragraph separators become 0x0B, object replacement characters
    // are removed, and other characters below 0x20 except tab and 0x0B are dropped, so no \r or
    // 0x07 in the text can end a paragraph or cell.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid() || frag.charFormat().isImageFormat())
            continue;
        QString text = frag.text();
        text.replace(QChar::LineSeparator, QChar(0x0B));
        text.replace(QChar::ParagraphSeparator, QChar(0x0B));
        text.replace(QChar::ObjectReplacementCharacter, QString());
        QString clean;
        clean.reserve(text.size());
        for (QChar c : text)
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c.unicode() == 0x0B)
                clean += c;
        addText(clean, chpxFor(frag.charFormat()));
    }
    endParagraph(terminator, istd, papx);
}

// Children are visited in document order: tables go to table(), other frames are flattened
// recursively, and each plain block becomes an ordinary paragraph.
void Writer::frame(const QTextFrame *f)
{
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *t = qobject_cast<const QTextTable *>(child))
                table(t);
            else
                frame(child);
        } else {
            block(it.currentBlock(), false, QLatin1Char('\r'));
        }
    }
}

// Each row is written as its cells' paragraphs followed by a row-end mark whose properties carry
// the row's cell boundaries.
void Writer::table(const QTextTable *t)
{
    // The column count is clamped to 1..63 and all columns get the same width: 3 columns give 3120
    // twips each.
    const int cols = std::clamp(t->columns(), 1, 63);
    const int width = TextWidthTwips / cols;
    for (int r = 0; r < t->rows(); ++r) {
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            std::vector<QTextBlock> blocks;
            // A merged cell is written only at its top-left position. Other positions it covers
            // become empty cells holding just a cell mark, so each row has cols cell marks.
            if (cell.row() == r && cell.column() == c) {
                // Collects every block from the cell's first cursor position through its last.
                for (QTextBlock b = cell.firstCursorPosition().block();
                     b.isValid() && b.position() <= cell.lastCursorPosition().position(); b = b.next())
                    blocks.push_back(b);
            }
            if (blocks.empty()) {
                QByteArray papx;
                sprm8(papx, 0x2416, 1);
                app16(papx, 0x6649);
                app32(papx, 1);
                endParagraph(QChar(0x07), 0, papx);
                continue;
            }
            // Every block but the last ends with \r; the last closes the cell with 0x07.
            for (size_t i = 0; i < blocks.size(); ++i)
                block(blocks[i], true, i + 1 == blocks.size() ? QChar(0x07) : QLatin1Char('\r'));
        }
        // Row end mark with the row's cell layout.
        QByteArray papx;
        sprm8(papx, 0x2416, 1);
        sprm8(papx, 0x2417, 1);
        app16(papx, 0x6649);
        app32(papx, 1);
        // Row layout property: the 16-bit length cb, the column count, cols + 1 boundaries and 20
        // bytes per cell. For 3 columns, cb = 1 + 1 + 8 + 60 = 70.
        app16(papx, 0xD608);
        const quint16 cb = quint16(1 + 1 + 2 * (cols + 1) + 20 * cols);
        app16(papx, cb);
        papx.append(char(cols));
        // Boundaries are 0, width, 2·width, …, cols·width.
        for (int c = 0; c <= cols; ++c)
            app16(papx, quint16(c * width));
        for (int c = 0; c < cols; ++c) {
            app16(papx, 0);              // tcgrf
            app16(papx, quint16(width)); // wWidth
            // Four 4-byte border entries per cell; a table border above zero sets the same nonzero
            // bytes on all four sides, otherwise they are zero.
            for (int side = 0; side < 4; ++side) {
                if (t->format().border() > 0)
                    papx.append(char(4)).append(char(1)).append(char(1)).append(char(0));
                else
                    papx.append(QByteArray(4, '\0'));
            }
        }
        // Row end marks carry their layout in full, beyond the usual paragraph limit.
        addText(QString(QChar(0x07)), QByteArray());
        const quint32 end = fcAt(m_text.size());
        // The row-end paragraph uses style 0 and keeps its papx uncut.
        m_paras.push_back({m_paraStartFc, end, 0, papx});
        m_paraStartFc = end;
    }
}

// Page layout: n + 1 four-byte start offsets from byte 0 (the last one is the final run's end),
// then one offset byte per run. Property records, each a length byte plus the bytes, grow down
// from the end, and the last byte holds n. A run without properties takes offset 0 and no space.
QByteArray Writer::fkpPages(const std::vector<Run> &runs, std::vector<quint32> *firstFcs, quint32 firstPage, quint32 *endFc)
{
    QByteArray out;
    size_t i = 0;
    quint32 page = firstPage;
    while (i < runs.size()) {
        QByteArray fkp(PageSize, '\0');
        std::vector<const Run *> inPage;
        std::vector<int> offsets;
        int top = PageSize - 1; // chpx area grows down from byte 511
        while (i < runs.size()) {
            const Run &r = runs[i];
            // A run fits while the offset area for n runs, 4·(n + 1) + n bytes, stays below the
            // lowest record: 10 runs need 54 bytes. A run that does not fit starts the next page.
            const int n = int(inPage.size()) + 1;
            int need = r.chpx.isEmpty() ? 0 : int(r.chpx.size()) + 1;
            int newTop = top - need;
            // Records start at even addresses because the page stores each address halved in one
            // byte.
            if (newTop % 2)
                --newTop;
            const int headerEnd = 4 * (n + 1) + n;
            if (headerEnd > (need ? newTop : top))
                break;
            if (need) {
                top = newTop;
                fkp[top] = char(r.chpx.size());
                fkp.replace(top + 1, r.chpx.size(), r.chpx);
                offsets.push_back(top / 2);
            } else {
                offsets.push_back(0);
            }
            inPage.push_back(&r);
            ++i;
        }
        const int n = int(inPage.size());
        for (int k = 0; k < n; ++k) {
            put32(fkp, k * 4, inPage[size_t(k)]->fcStart);
            fkp[4 * (n + 1) + k] = char(offsets[size_t(k)]);
        }
        put32(fkp, n * 4, inPage.back()->fcEnd);
        fkp[PageSize - 1] = char(n);
        // Each page's first start offset feeds the bin table in run(); endFc ends up as the last
        // run's end.
        firstFcs->push_back(inPage.front()->fcStart);
        *endFc = inPage.back()->fcEnd;
        out += fkp;
        ++page;
    }
    return out;
}

// Uses the same page layout as fkpPages(), but each offset entry is 13 bytes (the offset byte then
// 12 zeros). Each record is the style index followed by papx, prefixed by its size in 16-bit
// words.
QByteArray Writer::papxPages(const std::vector<Para> &paras, std::vector<quint32> *firstFcs, quint32 firstPage, quint32 *endFc)
{
    QByteArray out;
    size_t i = 0;
    quint32 page = firstPage;
    while (i < paras.size()) {
        QByteArray fkp(PageSize, '\0');
        std::vector<const Para *> inPage;
        std::vector<int> offsets;
        int top = PageSize - 1;
        while (i < paras.size()) {
            const Para &p = paras[i];
            QByteArray body;
            app16(body, p.istd);
            body += p.papx;
            QByteArray rec;
            // An odd body stores (size + 1) / 2 in one byte, an even one a zero byte then size /
            // 2: 5 bytes give 3, and 6 bytes give 0, 3.
            if (body.size() % 2) {
                rec.append(char((body.size() + 1) / 2));
            } else {
                rec.append('\0');
                rec.append(char(body.size() / 2));
            }
            rec += body;
            const int n = int(inPage.size()) + 1;
            int newTop = top - int(rec.size());
            if (newTop % 2)
                --newTop;
            const int headerEnd = 4 * (n + 1) + 13 * n;
            // A record over 400 bytes, or one that does not fit below the offset area, starts a
            // new page.
            if (headerEnd > newTop || rec.size() > 400)
                break;
            top = newTop;
            fkp.replace(top, rec.size(), rec);
            offsets.push_back(top / 2);
            inPage.push_back(&p);
            ++i;
        }
        // If even a page's first paragraph cannot be placed, the whole result is empty, which
        // run() treats as failure.
        if (inPage.empty())
            return {};
        const int n = int(inPage.size());
        for (int k = 0; k < n; ++k) {
            put32(fkp, k * 4, inPage[size_t(k)]->fcStart);
            fkp[4 * (n + 1) + 13 * k] = char(offsets[size_t(k)]);
        }
        put32(fkp, n * 4, inPage.back()->fcEnd);
        fkp[PageSize - 1] = char(n);
        firstFcs->push_back(inPage.front()->fcStart);
        *endFc = inPage.back()->fcEnd;
        out += fkp;
        ++page;
    }
    return out;
}

// A header block of counts, then 15 length-prefixed style slots. Slot 0 (Normal, 24 half-points),
// slots 1 to 6 (headings) and slot 10 are filled, and the others are written with length 0.
QByteArray styleSheet()
{
    QByteArray out;
    // One style record: identifier, then stk with the base, then the next style with the group
    // count (2 when stk is 1, otherwise 1), then the name as zero-terminated UTF-16. When stk is
    // 1, a group with istd and papx follows, and every record ends with a character group. Each
    // group is padded to even length.
    auto std_ = [](quint16 sti, quint8 stk, quint16 istdBase, quint16 istdNext, const QString &name,
                   const QByteArray &papx, const QByteArray &chpx, quint16 istd) {
        QByteArray s;
        app16(s, sti & 0x0FFF);
        app16(s, quint16((stk & 0xF) | (istdBase << 4)));
        app16(s, quint16((stk == 1 ? 2 : 1) | (istdNext << 4)));
        app16(s, 0); // bchUpe, patched below
        app16(s, 0); // grfstd
        app16(s, quint16(name.size()));
        for (QChar c : name)
            app16(s, c.unicode());
        app16(s, 0);
        if (stk == 1) {
            QByteArray upx;
            app16(upx, istd);
            upx += papx;
            app16(s, quint16(upx.size()));
            s += upx;
            if (upx.size() % 2)
                s.append('\0');
        }
        app16(s, quint16(chpx.size()));
        s += chpx;
        if (chpx.size() % 2)
            s.append('\0');
        // Stores the record's total length at byte offset 6.
        put16(s, 6, quint16(s.size()));
        return s;
    };
    QByteArray stshi;
    app16(stshi, 15);    // cstd
    app16(stshi, 10);    // cbSTDBaseInFile
    app16(stshi, 1);     // fStdStylenamesWritten
    app16(stshi, 0x5B);  // stiMaxWhenSaved
    app16(stshi, 15);    // istdMaxFixedWhenSaved
    app16(stshi, 0);     // nVerBuiltInNamesWhenSaved
    app16(stshi, 0); app16(stshi, 0); app16(stshi, 0); // default fonts
    app16(out, quint16(stshi.size()));
    out += stshi;
    std::vector<QByteArray> styles(15);
    {
        QByteArray chpx;
        sprm16(chpx, 0x4A43, 24);
        styles[0] = std_(0, 1, 0x0FFF, 0, QStringLiteral("Normal"), QByteArray(), chpx, 0);
    }
    // Heading sizes in half-points: level 1 is 16 pt and levels 5 and 6 are 10 pt.
    static const int sizes[] = {32, 26, 24, 22, 20, 20};
    for (int h = 1; h <= 6; ++h) {
        QByteArray papx, chpx;
        sprm8(papx, 0x2640, quint8(h - 1));
        sprm8(chpx, 0x0835, 1);
        sprm16(chpx, 0x4A43, quint16(sizes[h - 1]));
        styles[size_t(h)] = std_(quint16(h), 1, 0, 0, QStringLiteral("heading %1").arg(h), papx, chpx, quint16(h));
    }
    styles[10] = std_(65, 2, 0x0FFF, 10, QStringLiteral("Default Paragraph Font"), QByteArray(), QByteArray(), 10);
    for (const QByteArray &s : styles) {
        app16(out, quint16(s.size()));
        out += s;
    }
    return out;
}

// Writes a count and a zero word, then a length byte and record per font: fixed fields, 34 zero
// bytes and the name cut to 100 characters as zero-terminated UTF-16. A 5-character name gives
// 1+2+1+1+34+10+2 = 51 bytes, and 100 characters still fit the length byte.
QByteArray fontTable(const QStringList &fonts)
{
    QByteArray out;
    app16(out, quint16(fonts.size()));
    app16(out, 0);
    for (const QString &f : fonts) {
        const QString name = f.left(100);
        QByteArray ffn;
        ffn.append(char(0x26)); // prq variable, TrueType, family swiss
        app16(ffn, 400);
        ffn.append('\0');        // ANSI charset
        ffn.append('\0');        // no alternative name
        ffn.append(QByteArray(10 + 24, '\0'));
        for (QChar c : name)
            app16(ffn, c.unicode());
        app16(ffn, 0);
        out.append(char(ffn.size()));
        out += ffn;
    }
    return out;
}

// Returns an empty array with *ok false when the paragraph pages cannot be built; otherwise *ok
// tells whether the compound file was produced.
QByteArray Writer::run(bool *ok)
{
    *ok = false;
    frame(m_doc.rootFrame());
    // Makes the text end with a paragraph mark; an empty document becomes one empty paragraph.
    if (m_text.isEmpty() || m_text.back() != QLatin1Char('\r'))
        endParagraph(QLatin1Char('\r'), 0, QByteArray());
    const quint32 ccpText = quint32(m_text.size());

    // WordDocument: FIB, text, then the property pages.
    QByteArray word(TextStart, '\0');
    for (QChar c : std::as_const(m_text))
        app16(word, c.unicode());
    // Pads to a page boundary so the character pages that follow start at page number word.size()
    // / 512.
    while (word.size() % PageSize)
        word.append('\0');
    const quint32 textEnd = fcAt(m_text.size());

    std::vector<quint32> chpxFirst, papxFirst;
    quint32 chpxEnd = 0, papxEnd = 0;
    const quint32 chpxPage = quint32(word.size() / PageSize);
    // Character pages come before paragraph pages, and each bin table's page numbers are taken
    // from the stream size at the point its pages are appended.
    const QByteArray chpxFkps = fkpPages(m_runs, &chpxFirst, chpxPage, &chpxEnd);
    word += chpxFkps;
    const quint32 papxPage = quint32(word.size() / PageSize);
    const QByteArray papxFkps = papxPages(m_paras, &papxFirst, papxPage, &papxEnd);
    if (papxFkps.isEmpty())
        return {};
    word += papxFkps;

    // Table stream.
    QByteArray table;
    struct FcLcb { quint32 fc = 0, lcb = 0; };
    std::vector<FcLcb> fclcb(93);
    // Appends a block to the table stream and records its offset and length in slot index; all 93
    // slots are later written into the FIB.
    auto place = [&](int index, const QByteArray &data) {
        fclcb[size_t(index)] = {quint32(table.size()), quint32(data.size())};
        table += data;
    };
    const QByteArray stsh = styleSheet();
    place(0, stsh);
    // Slot 1 points at the same style sheet bytes as slot 0.
    fclcb[1] = fclcb[0];
    {
        QByteArray plc;
        // Each bin table lists the first offset of each page and the end offset, then page numbers
        // counting up from the first page.
        for (quint32 fc : chpxFirst) app32(plc, fc);
        app32(plc, chpxEnd);
        for (size_t k = 0; k < chpxFirst.size(); ++k) app32(plc, chpxPage + quint32(k));
        place(12, plc);
    }
    {
        QByteArray plc;
        for (quint32 fc : papxFirst) app32(plc, fc);
        app32(plc, papxEnd);
        for (size_t k = 0; k < papxFirst.size(); ++k) app32(plc, papxPage + quint32(k));
        place(13, plc);
    }
    {
        QByteArray sed;
        app32(sed, 0);
        app32(sed, ccpText);
        app16(sed, 0);
        app32(sed, 0xFFFFFFFF);
        app16(sed, 0);
        app32(sed, 0xFFFFFFFF);
        place(6, sed);
    }
    place(15, fontTable(m_fonts));
    {
        QByteArray dop(500, '\0');
        put16(dop, 0x0A, 720); // default tab stop
        place(31, dop);
    }
    {
        // One piece covers character positions 0 to ccpText, stored from TextStart.
        QByteArray clx;
        clx.append(char(0x02));
        app32(clx, 8 + 8);
        app32(clx, 0);
        app32(clx, ccpText);
        app16(clx, 0x0000);
        app32(clx, TextStart); // uncompressed (UTF-16) text
        app16(clx, 0);
        place(33, clx);
    }

    // File information block.
    QByteArray fib;
    app16(fib, 0xA5EC);        // wIdent
    app16(fib, 0x00C1);        // nFib: Word 97
    app16(fib, 0);
    app16(fib, 0x0409);        // lid
    app16(fib, 0);             // pnNext
    app16(fib, (1 << 9) | (1 << 12)); // fWhichTblStm = 1Table, fExtChar
    app16(fib, 0x00BF);        // nFibBack
    app32(fib, 0);             // lKey
    fib.append('\0');          // envr
    fib.append('\0');
    app16(fib, 0);
    app16(fib, 0);
    app32(fib, TextStart);     // start of text
    app32(fib, textEnd);       // end of text
    app16(fib, 14);            // csw
    fib.append(QByteArray(28, '\0'));
    app16(fib, 22);            // cslw
    // Entry 0 holds the stream size and entry 3 the character count; the other 20 entries stay
    // zero.
    QByteArray lw(88, '\0');
    put32(lw, 0, quint32(word.size()));  // cbMac
    put32(lw, 12, ccpText);              // ccpText
    fib += lw;
    app16(fib, 93);            // cbRgFcLcb
    for (const FcLcb &e : fclcb) {
        app32(fib, e.fc);
        app32(fib, e.lcb);
    }
    app16(fib, 0);             // cswNew
    // The FIB is 900 bytes, inside the 1024 zero bytes reserved before TextStart.
    word.replace(0, fib.size(), fib);

    CompoundFileWriter cfb;
    cfb.addStream(QStringLiteral("WordDocument"), word);
    cfb.addStream(QStringLiteral("1Table"), table);
    const QByteArray out = cfb.finish();
    *ok = !out.isEmpty();
    return out;
}

} // namespace

// Each call uses a fresh Writer, so nothing carries over between documents.
QByteArray DocWriter::write(const QTextDocument &doc, bool *ok)
{
    Writer writer(doc);
    return writer.run(ok);
}
