/*
 * Converts a Word 97-2003 binary document into a SandboxedTextDocument. DocReader::read opens the
 * compound file, checks the WordDocument stream's signature and version, and picks the 0Table or
 * 1Table stream by a header flag. Reader::run builds the piece table, gathers every story's text
 * into one string and loads property runs, styles, fonts, lists, notes and text boxes. paragraphs
 * then turns a text range into formatted spans, and write places them, tables and lists included.
 * Properties are found by mapping a character position through the pieces to a file offset, then
 * to a property run, applied over the style's based-on chain.
 */
#include "DocReader.h"

#include "BorderedTable.h"
#include "CompoundFile.h"
#include "DocumentNotes.h"
#include "platform/images/ImageLoader.h"
#include "ListNumbering.h"
#include "SandboxedTextDocument.h"
#include "TableCells.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// These do no bounds checking: callers keep off + 2 (or off + 4) within d, as the length tests
// before each read do.
quint16 u16(const QByteArray &d, qsizetype off) { return qFromLittleEndian<quint16>(d.constData() + off); }
quint32 u32(const QByteArray &d, qsizetype off) { return qFromLittleEndian<quint32>(d.constData() + off); }

// Windows-1252 for the 0x80-0x9F range of 8-bit pieces.
constexpr ushort Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Index 0 is an invalid colour. applyChar takes only indices 1 to 16 from colour modifiers, so a
// zero or larger value sets nothing.
const QColor IcoColors[17] = {QColor(), QColor(0, 0, 0), QColor(0, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0),
                              QColor(255, 0, 255), QColor(255, 0, 0), QColor(255, 255, 0), QColor(255, 255, 255),
                              QColor(0, 0, 128), QColor(0, 128, 128), QColor(0, 128, 0), QColor(128, 0, 128),
                              QColor(128, 0, 0), QColor(128, 128, 0), QColor(128, 128, 128), QColor(192, 192, 192)};

// A value left unset lets charFormat fall back to its defaults, and lets toggles invert whatever a
// style left.
struct CharProps {
    std::optional<bool> bold, italic, strike, underline;
    std::optional<int> iss, halfPoints, font;
    std::optional<QColor> color, highlight;
};

// Indents and spacing are in twentieths of a point (write divides them by 20). An outline of 9
// means no heading level, and only 0 to 5 become headings.
struct ParaProps {
    int jc = 0;
    int left = 0, right = 0, first = 0, before = 0, after = 0;
    int outline = 9;
    bool inTable = false, ttp = false;
    int itap = 0;
    int ilfo = 0, ilvl = 0;
    bool pageBreakBefore = false;
    bool dropCap = false;
};

// Calls fn(sprm, operandOffset, operandSize) for each property modifier.
template <typename Fn>
void forEachSprm(const QByteArray &g, Fn fn)
{
    // The top three bits of a modifier give its operand size: 0x4A43 >> 13 = 2 means two bytes,
    // and 0x6870 >> 13 = 3 means four. A truncated operand ends the walk without calling fn, so fn
    // may read size bytes from the offset it gets.
    qsizetype i = 0;
    while (i + 2 <= g.size()) {
        const quint16 sprm = u16(g, i);
        i += 2;
        qsizetype size = 0;
        switch (sprm >> 13) {
        case 0: case 1: size = 1; break;
        case 2: case 4: case 5: size = 2; break;
        case 3: size = 4; break;
        case 7: size = 3; break;
        // A variable-size operand starts with its own length, and the offset given to fn points at
        // that length, not past it; for 0xD608 and 0xD606 the length is 16 bits.
        case 6:
            if (sprm == 0xD608 || sprm == 0xD606) {
                if (i + 2 > g.size())
                    return;
                size = u16(g, i) + 1;
            } else {
                if (i + 1 > g.size())
                    return;
                size = quint8(g.at(i)) + 1;
            }
            break;
        }
        if (i + size > g.size())
            return;
        fn(sprm, i, size);
        i += size;
    }
}

// 0 and 1 set the value, 0x81 inverts what came before, and any other byte keeps it.
bool toggleValue(quint8 v, bool current)
{
    if (v == 0) return false;
    if (v == 1) return true;
    if (v == 0x81) return !current;
    return current; // 0x80: as the style
}

void applyChar(const QByteArray &g, CharProps *p)
{
    // Reading b is in range because every operand has at least one byte.
    forEachSprm(g, [&](quint16 sprm, qsizetype off, qsizetype) {
        const quint8 b = quint8(g.at(off));
        switch (sprm) {
        // Toggles are relative to p as filled so far, so the style chain must be applied before a
        // direct run for 0x81 to invert the style's value.
        case 0x0835: p->bold = toggleValue(b, p->bold.value_or(false)); break;
        case 0x0836: p->italic = toggleValue(b, p->italic.value_or(false)); break;
        case 0x0837: case 0x2A53: p->strike = toggleValue(b, p->strike.value_or(false)); break;
        case 0x2A3E: p->underline = b != 0; break;
        case 0x2A48: p->iss = b; break;
        case 0x4A43: p->halfPoints = u16(g, off); break;
        case 0x4A4F: p->font = u16(g, off); break;
        case 0x2A42: if (b > 0 && b <= 16) p->color = IcoColors[b]; break;
        // The operand is red, green and blue bytes followed by a byte that must be zero; a nonzero
        // last byte leaves the colour unset.
        case 0x6870:
            if (quint8(g.at(off + 3)) == 0)
                p->color = QColor(quint8(g.at(off)), quint8(g.at(off + 1)), quint8(g.at(off + 2)));
            break;
        case 0x2A0C: if (b > 0 && b <= 16) p->highlight = IcoColors[b]; break;
        default: break;
        }
    });
}

void applyPara(const QByteArray &g, ParaProps *p)
{
    forEachSprm(g, [&](quint16 sprm, qsizetype off, qsizetype) {
        const quint8 b = quint8(g.at(off));
        switch (sprm) {
        case 0x2403: case 0x2461: p->jc = b; break;
        // Indents are signed: an operand of 0xFFEC gives -20, a hanging indent of one point. Each
        // pair of codes sets the same field.
        case 0x840F: case 0x845E: p->left = qint16(u16(g, off)); break;
        case 0x840E: case 0x845D: p->right = qint16(u16(g, off)); break;
        case 0x8411: case 0x8460: p->first = qint16(u16(g, off)); break;
        case 0xA413: p->before = u16(g, off); break;
        case 0xA414: p->after = u16(g, off); break;
        case 0x2640: p->outline = b; break;
        case 0x2416: p->inTable = b != 0; break;
        case 0x2417: p->ttp = b != 0; break;
        case 0x6649: p->itap = int(u32(g, off)); break;
        case 0x244B: p->inTable = p->inTable || b != 0; break; // inner cell mark
        case 0x244C: p->ttp = p->ttp || b != 0; break;        // inner row end
        case 0x460B: p->ilfo = u16(g, off); break;
        case 0x260A: p->ilvl = b; break;
        case 0x2407: p->pageBreakBefore = b != 0; break;
        // Only drop-cap kinds 1 and 2 in the low three bits count.
        case 0x442C: p->dropCap = (u16(g, off) & 0x7) == 1 || (u16(g, off) & 0x7) == 2; break; // sprmPDcs
        default: break;
        }
    });
}

// A style's index in m_styles is its number istd. sti tells which built-in style it is (1 to 9 are
// headings to stylePara), and base is the istd it derives from.
struct Style {
    int sti = 0x0FFE;
    int base = 0x0FFF;
    QByteArray papx, chpx;
};

// A run of bytes [fcStart, fcEnd) in WordDocument that shares one property list; istd is read only
// for paragraph runs.
struct PropRun {
    quint32 fcStart, fcEnd;
    QByteArray grpprl;
    quint16 istd = 0;
};

// Characters [cpStart, cpEnd) live at byte offset fc; compressed pieces use one byte per
// character, the others two.
struct Piece {
    quint32 cpStart, cpEnd;
    quint32 fc;
    bool compressed;
};

struct Span {
    QString text;
    QTextCharFormat format;
};

struct Paragraph {
    std::vector<Span> spans;
    ParaProps props;
    int istd = 0;
    QChar mark;
    // The rest of a paragraph that a text box or a column break interrupted.
    bool continued = false;
};

// How one level of a list shows its label.
struct ListLevel {
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    QString prefix;
    QString suffix = QStringLiteral(".");
};

// A story's text range [from, to) in character positions.
struct Range {
    quint32 from = 0, to = 0;
};

// Holds references to the three streams, so the arrays passed in must outlive the reader. run
// fills the state that every other member reads.
class Reader
{
public:
    Reader(const QByteArray &word, const QByteArray &table, const QByteArray &data)
        : m_word(word), m_table(table), m_data(data) {}
    bool run(SandboxedTextDocument *doc, DocumentNotes *notes, QString *error);

private:
    // The file information block's table of (offset, size) pairs in the table stream.
    quint32 fcAt(int index) const { return index < m_fcLcbCount ? u32(m_word, m_fcLcb + index * 8) : 0; }
    quint32 lcbAt(int index) const { return index < m_fcLcbCount ? u32(m_word, m_fcLcb + index * 8 + 4) : 0; }
    // The character positions of a PLC in the table stream and the offset of its data.
    std::vector<quint32> plcPositions(int index, int dataSize, qsizetype *dataOffset) const;
    void readLists();
    void readNotes(int refIndex, int textIndex, quint32 storyStart, quint32 storyLength, DocumentNotes::Kind kind);
    void readTextBoxes(quint32 storyStart, quint32 storyLength);
    bool deletedAt(quint32 cp) const;
    std::pair<ParaProps, int> paraInfo(quint32 cp) const;
    // The paragraphs of a story range; in the main text, note references
    // and text boxes are taken in too.
    std::vector<Paragraph> paragraphs(Range range, bool mainText, SandboxedTextDocument *doc);
    bool write(QTextCursor &cursor, const std::vector<Paragraph> &paragraphs, QString *error);

    bool readFkps(quint32 fc, quint32 lcb, bool papx, std::vector<PropRun> *out);
    void readStyles(quint32 fc, quint32 lcb);
    void readFonts(quint32 fc, quint32 lcb);
    std::optional<quint32> fcOfCp(quint32 cp, bool *compressed) const;
    const PropRun *findRun(const std::vector<PropRun> &runs, quint32 fc) const;
    CharProps styleChar(int istd) const;
    ParaProps stylePara(int istd) const;
    QTextCharFormat charFormat(quint32 cp, int istd, const QString &href) const;

    std::optional<QTextImageFormat> picture(quint32 cp, SandboxedTextDocument *doc);

    const QByteArray &m_word;
    const QByteArray &m_table;
    const QByteArray &m_data;
    // Offset in WordDocument of the array of (offset, size) pairs; m_fcLcbCount pairs are there.
    qsizetype m_fcLcb = 0;
    int m_fcLcbCount = 0;
    int m_images = 0;
    std::vector<Piece> m_pieces;
    std::vector<PropRun> m_chpx, m_papx;
    std::vector<Style> m_styles;
    QStringList m_fonts;
    QString m_text;                 // every story, as character positions run
    std::vector<int> m_paraIstdAt;  // the paragraph style at each position
    DocumentNotes *m_notes = nullptr;
    struct NoteRef { DocumentNotes::Kind kind; Range text; };
    QHash<quint32, NoteRef> m_noteRefs;           // reference position -> note
    struct PendingNote { DocumentNotes::Kind kind; int number; Range text; };
    std::vector<PendingNote> m_pendingNotes;
    QHash<quint32, Range> m_textBoxes;             // anchor position -> box text
    QHash<quint32, std::vector<ListLevel>> m_listLevels; // list id -> levels
    std::vector<quint32> m_lfoList;                // list override (ilfo - 1) -> list id
    QHash<quint64, QTextList *> m_lists;           // (ilfo, level) -> list in the body
    const SandboxedTextDocument *m_bodyDocument = nullptr;
    TableCells m_cells;  // of every story's tables
};

// The bin table holds n + 1 file offsets and then n page numbers, so lcb = 4 + 8n; an lcb of 20
// gives two pages. The low 22 bits of each page number pick a 512-byte page of WordDocument.
bool Reader::readFkps(quint32 fc, quint32 lcb, bool papx, std::vector<PropRun> *out)
{
    if (lcb < 4 || quint64(fc) + lcb > quint64(m_table.size()))
        return false;
    const quint32 n = (lcb - 4) / 8;
    for (quint32 k = 0; k < n; ++k) {
        const quint32 pn = u32(m_table, fc + 4 * (n + 1) + 4 * k) & 0x3FFFFF;
        const qint64 page = qint64(pn) * 512;
        if (page + 512 > m_word.size())
            return false;
        const QByteArray fkp = m_word.mid(page, 512);
        // A page's last byte counts its runs. The page opens with count + 1 offsets, then one
        // offset byte per character run or 13 bytes per paragraph run. Ten paragraph runs take 44
        // + 130 = 174 bytes, within the 511 available.
        const int count = quint8(fkp.at(511));
        const int stride = papx ? 13 : 1;
        if (4 * (count + 1) + stride * count > 511)
            return false;
        for (int i = 0; i < count; ++i) {
            PropRun run;
            run.fcStart = u32(fkp, i * 4);
            run.fcEnd = u32(fkp, (i + 1) * 4);
            // Offsets are stored in 2-byte words. An offset of 0 means the run has no properties
            // of its own and keeps an empty list.
            const int offset = quint8(fkp.at(4 * (count + 1) + stride * i)) * 2;
            if (offset > 0 && offset < 511) {
                if (papx) {
                    int cb = quint8(fkp.at(offset));
                    int pos = offset + 1;
                    int size = 0;
                    // A zero length byte means the next byte holds the length in words; otherwise
                    // cb * 2 - 1 bytes follow. The first two of them are the style number.
                    if (cb == 0) {
                        if (pos >= 511) continue;
                        size = quint8(fkp.at(pos)) * 2;
                        ++pos;
                    } else {
                        size = cb * 2 - 1;
                    }
                    if (size >= 2 && pos + size <= 511) {
                        run.istd = u16(fkp, pos);
                        run.grpprl = fkp.mid(pos + 2, size - 2);
                    }
                } else {
                    const int cb = quint8(fkp.at(offset));
                    if (offset + 1 + cb <= 511)
                        run.grpprl = fkp.mid(offset + 1, cb);
                }
            }
            out->push_back(run);
        }
    }
    // findRun binary-searches by fcStart, so the runs must be sorted. The stable sort keeps page
    // order among equal starts, and the search then picks the last of them.
    std::stable_sort(out->begin(), out->end(), [](const PropRun &a, const PropRun &b) { return a.fcStart < b.fcStart; });
    return true;
}

void Reader::readStyles(quint32 fc, quint32 lcb)
{
    if (lcb < 4 || quint64(fc) + lcb > quint64(m_table.size()))
        return;
    const QByteArray s = m_table.mid(fc, lcb);
    // cbStshi is the size of the sheet's header. Inside it, the style count is capped at 4096, and
    // cbBase is the size of each entry's fixed part, where the entry's name starts.
    const quint16 cbStshi = u16(s, 0);
    if (cbStshi < 4 || 2 + cbStshi > s.size())
        return;
    const int cstd = std::min<int>(u16(s, 2), 4096);
    const int cbBase = u16(s, 4);
    qsizetype pos = 2 + cbStshi;
    for (int i = 0; i < cstd && pos + 2 <= s.size(); ++i) {
        const quint16 cbStd = u16(s, pos);
        pos += 2;
        Style style;
        // An empty or short slot still pushes a default Style, so m_styles stays indexed by istd.
        if (cbStd >= 10 && pos + cbStd <= s.size()) {
            const QByteArray d = s.mid(pos, cbStd);
            style.sti = u16(d, 0) & 0x0FFF;
            const int stk = u16(d, 2) & 0xF;
            style.base = u16(d, 2) >> 4;
            const int cupx = u16(d, 4) & 0xF;
            qsizetype p = cbBase;
            if (p + 2 <= d.size()) {
                const int cch = u16(d, p);
                // Skips the name: its length, its characters and a 16-bit terminator. The property
                // groups then start at an even offset.
                p += 2 + cch * 2 + 2;
            }
            if (p % 2) ++p;
            for (int u = 0; u < cupx && p + 2 <= d.size(); ++u) {
                const int cb = u16(d, p);
                p += 2;
                if (p + cb > d.size())
                    break;
                const QByteArray upx = d.mid(p, cb);
                // A paragraph style (stk 1) carries paragraph properties first, behind a 2-byte
                // style number that mid(2) drops, and then character properties. A character style
                // (stk 2) carries only character properties.
                if (stk == 1 && u == 0)
                    style.papx = upx.mid(2);
                else if ((stk == 1 && u == 1) || (stk == 2 && u == 0))
                    style.chpx = upx;
                p += cb;
                if (p % 2) ++p;
            }
        }
        m_styles.push_back(style);
        pos += cbStd;
    }
}

// Font entries are indexed by the number that character properties use. Each entry is a length
// byte and that many bytes, with the UTF-16 name from byte 39 up to a zero. A short entry gives an
// empty name, which charFormat ignores.
void Reader::readFonts(quint32 fc, quint32 lcb)
{
    if (lcb < 4 || quint64(fc) + lcb > quint64(m_table.size()))
        return;
    const QByteArray s = m_table.mid(fc, lcb);
    const int count = u16(s, 0);
    qsizetype pos = 4;
    for (int i = 0; i < count && pos < s.size(); ++i) {
        const int cb = quint8(s.at(pos));
        const QByteArray ffn = s.mid(pos + 1, cb);
        pos += 1 + cb;
        QString name;
        for (qsizetype k = 39; k + 1 < ffn.size(); k += 2) {
            const ushort c = u16(ffn, k);
            if (c == 0)
                break;
            name += QChar(c);
        }
        m_fonts.append(name);
    }
}

CharProps Reader::styleChar(int istd) const
{
    std::vector<int> chain;
    // Collects the style and its bases, at most 16 so that a loop of bases ends. They are applied
    // from the farthest base inward, so derived styles override: istd 3 based on 1, itself based
    // on 0, applies 0, 1 and then 3.
    for (int cur = istd; cur >= 0 && cur < int(m_styles.size()) && chain.size() < 16; cur = m_styles[size_t(cur)].base)
        chain.push_back(cur);
    CharProps p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        applyChar(m_styles[size_t(*it)].chpx, &p);
    return p;
}

ParaProps Reader::stylePara(int istd) const
{
    std::vector<int> chain;
    for (int cur = istd; cur >= 0 && cur < int(m_styles.size()) && chain.size() < 16; cur = m_styles[size_t(cur)].base)
        chain.push_back(cur);
    ParaProps p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        applyPara(m_styles[size_t(*it)].papx, &p);
    // A heading style without an outline level of its own takes sti - 1: sti 1 gives outline 0,
    // which is written as heading level 1.
    if (istd >= 0 && istd < int(m_styles.size())) {
        const int sti = m_styles[size_t(istd)].sti;
        if (sti >= 1 && sti <= 9 && p.outline == 9)
            p.outline = sti - 1;
    }
    return p;
}

std::optional<quint32> Reader::fcOfCp(quint32 cp, bool *compressed) const
{
    // Pieces are sorted by cpStart. The last piece starting at or before cp holds it, unless cp
    // falls past that piece's end. A two-byte piece at cp 100 and fc 5000 maps cp 110 to 5020.
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), cp,
                               [](quint32 v, const Piece &p) { return v < p.cpStart; });
    if (it == m_pieces.begin())
        return std::nullopt;
    --it;
    if (cp >= it->cpEnd)
        return std::nullopt;
    *compressed = it->compressed;
    return it->compressed ? it->fc + (cp - it->cpStart) : it->fc + (cp - it->cpStart) * 2;
}

const PropRun *Reader::findRun(const std::vector<PropRun> &runs, quint32 fc) const
{
    // The same search over property runs; an offset that falls between runs gets nullptr.
    auto it = std::upper_bound(runs.begin(), runs.end(), fc, [](quint32 v, const PropRun &r) { return v < r.fcStart; });
    if (it == runs.begin())
        return nullptr;
    --it;
    return fc < it->fcEnd ? &*it : nullptr;
}

// An inline picture: its character's properties point into the Data stream
// at a picture header followed by the image itself (PNG or JPEG data).
std::optional<QTextImageFormat> Reader::picture(quint32 cp, SandboxedTextDocument *doc)
{
    bool compressed = false;
    const auto fc = fcOfCp(cp, &compressed);
    const PropRun *run = fc ? findRun(m_chpx, *fc) : nullptr;
    if (!run)
        return std::nullopt;
    std::optional<quint32> location;
    // 0x6A03 gives the picture's offset in the Data stream; when it appears more than once, the
    // last one wins.
    forEachSprm(run->grpprl, [&](quint16 sprm, qsizetype off, qsizetype) {
        if (sprm == 0x6A03)
            location = u32(run->grpprl, off);
    });
    if (!location || quint64(*location) + 0x44 > quint64(m_data.size()))
        return std::nullopt;
    // The picture header begins with its total length, which must cover the 0x44-byte header and
    // stay inside Data.
    const quint32 lcb = u32(m_data, *location);
    if (lcb < 0x44 || quint64(*location) + lcb > quint64(m_data.size()))
        return std::nullopt;
    const QByteArray blob = m_data.mid(*location, lcb);
    // The image is found by its signature, not by walking the header; when both a PNG and a JPEG
    // signature appear, the earlier one wins.
    qsizetype start = blob.indexOf("\x89PNG\r\n\x1a\n");
    const qsizetype jpeg = blob.indexOf("\xff\xd8\xff");
    if (start < 0 || (jpeg >= 0 && jpeg < start))
        start = jpeg;
    if (start < 0)
        return std::nullopt;
    const QImage image = ImageLoader::fromData(blob.mid(start));
    if (image.isNull())
        return std::nullopt;
    // Resource names count up per reader, so each picture is a resource of its own.
    const QString name = QStringLiteral("velmora-image:%1").arg(++m_images);
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // The goal size, in twentieths of a point at 0x1C and 0x1E, is scaled by thousandths at 0x20
    // and 0x22, and points become pixels at 4/3. A width of 2880 and a scale of 1000 give 144
    // points, 192 pixels. A zero size leaves the image at its natural size.
    const double w = u16(blob, 0x1C) / 20.0 * u16(blob, 0x20) / 1000.0;
    const double h = u16(blob, 0x1E) / 20.0 * u16(blob, 0x22) / 1000.0;
    if (w > 0 && h > 0) {
        f.setWidth(w * 4 / 3);
        f.setHeight(h * 4 / 3);
    }
    return f;
}

QTextCharFormat Reader::charFormat(quint32 cp, int istd, const QString &href) const
{
    // The paragraph style's character properties come first; the direct run at cp's file offset
    // then overrides them.
    CharProps p = styleChar(istd);
    bool compressed = false;
    if (const auto fc = fcOfCp(cp, &compressed))
        if (const PropRun *run = findRun(m_chpx, *fc))
            applyChar(run->grpprl, &p);
    QTextCharFormat f;
    f.setFontWeight(p.bold.value_or(false) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic.value_or(false));
    f.setFontStrikeOut(p.strike.value_or(false));
    f.setFontUnderline(p.underline.value_or(false) || !href.isEmpty());
    if (p.iss == 1) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (p.iss == 2) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Without a size the text is 20 half-points, that is 10 points.
    f.setFontPointSize(p.halfPoints.value_or(20) / 2.0);
    if (p.font && *p.font >= 0 && *p.font < m_fonts.size() && !m_fonts.at(*p.font).isEmpty())
        f.setFontFamilies({m_fonts.at(*p.font)});
    if (p.color && p.color->isValid()) f.setForeground(*p.color);
    if (p.highlight && p.highlight->isValid()) f.setBackground(*p.highlight);
    // A link is underlined and, without a colour of its own, blue.
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
        if (!p.color) f.setForeground(QColor(0, 0, 238));
    }
    return f;
}

std::vector<quint32> Reader::plcPositions(int index, int dataSize, qsizetype *dataOffset) const
{
    const quint32 fc = fcAt(index), lcb = lcbAt(index);
    // A PLC holds n + 1 positions followed by n data items of dataSize bytes, so lcb - 4 must
    // divide by 4 + dataSize. With dataSize 2, an lcb of 16 gives n = 2 and three positions. A
    // malformed table yields no positions, so callers find nothing.
    if (lcb < 4 || quint64(fc) + lcb > quint64(m_table.size()) || (lcb - 4) % quint32(4 + dataSize) != 0)
        return {};
    const quint32 n = (lcb - 4) / quint32(4 + dataSize);
    std::vector<quint32> positions;
    positions.reserve(n + 1);
    for (quint32 k = 0; k <= n; ++k)
        positions.push_back(u32(m_table, fc + 4 * k));
    *dataOffset = qsizetype(fc) + 4 * qsizetype(n + 1);
    return positions;
}

void Reader::readLists()
{
    // The list definitions (LSTF records, then each list's levels after the
    // table), and the overrides that paragraphs name by number.
    const quint32 fc = fcAt(73), lcb = lcbAt(73);
    if (lcb >= 2 && quint64(fc) + lcb <= quint64(m_table.size())) {
        const int count = std::min<int>(u16(m_table, fc), int((lcb - 2) / 28));
        // The level records follow the table itself, past lcb, in the order of the lists.
        qsizetype pos = qsizetype(fc) + lcb;
        for (int i = 0; i < count; ++i) {
            const qsizetype lstf = qsizetype(fc) + 2 + 28 * i;
            const quint32 id = u32(m_table, lstf);
            // Bit 0 set at byte 26 marks a one-level list; other lists have nine levels.
            const int levels = (quint8(m_table.at(lstf + 26)) & 0x01) ? 1 : 9;
            std::vector<ListLevel> list;
            for (int l = 0; l < levels; ++l) {
                // Running out of table stops reading here. Lists already read are kept; later ones
                // are absent, and their paragraphs get the default level.
                if (pos + 30 > m_table.size())
                    return;
                ListLevel level;
                // In the number format byte, 23 and 255 show a bullet, and unknown formats show
                // decimals.
                switch (quint8(m_table.at(pos + 4))) {
                case 0: level.style = QTextListFormat::ListDecimal; break;
                case 1: level.style = QTextListFormat::ListUpperRoman; break;
                case 2: level.style = QTextListFormat::ListLowerRoman; break;
                case 3: level.style = QTextListFormat::ListUpperAlpha; break;
                case 4: level.style = QTextListFormat::ListLowerAlpha; break;
                case 23: case 255: level.style = QTextListFormat::ListDisc; break;
                default: level.style = QTextListFormat::ListDecimal; break;
                }
                // Skips the fixed 28 bytes and the two property groups, whose sizes sit at bytes
                // 24 and 25.
                pos += 28 + quint8(m_table.at(pos + 24)) + quint8(m_table.at(pos + 25));
                if (pos + 2 > m_table.size())
                    return;
                const int cch = u16(m_table, pos);
                pos += 2;
                if (pos + 2 * qsizetype(cch) > m_table.size())
                    return;
                // The number text: characters below 9 stand for level numbers.
                QString text;
                for (int c = 0; c < cch; ++c)
                    text += QChar(u16(m_table, pos + 2 * c));
                pos += 2 * qsizetype(cch);
                qsizetype first = -1, last = -1;
                for (qsizetype k = 0; k < text.size(); ++k) {
                    if (text.at(k).unicode() < 9) {
                        if (first < 0)
                            first = k;
                        last = k;
                    }
                }
                // Text before the first level placeholder becomes the prefix and text after the
                // last one the suffix. Without any placeholder, the defaults (no prefix, "."
                // after) stay.
                if (first >= 0) {
                    level.prefix = ListNumbering::affix(text.left(first));
                    level.suffix = ListNumbering::affix(text.mid(last + 1));
                }
                list.push_back(level);
            }
            m_listLevels.insert(id, list);
        }
    }
    const quint32 fcLfo = fcAt(74), lcbLfo = lcbAt(74);
    if (lcbLfo >= 4 && quint64(fcLfo) + lcbLfo <= quint64(m_table.size())) {
        // Each override record is 16 bytes, and its first four bytes give the list id; paragraphs
        // name overrides by ilfo, counting from 1.
        const quint32 count = std::min<quint32>(u32(m_table, fcLfo), (lcbLfo - 4) / 16);
        for (quint32 i = 0; i < count; ++i)
            m_lfoList.push_back(u32(m_table, fcLfo + 4 + 16 * i));
    }
}

void Reader::readNotes(int refIndex, int textIndex, quint32 storyStart, quint32 storyLength, DocumentNotes::Kind kind)
{
    qsizetype refData = 0, textData = 0;
    const std::vector<quint32> refs = plcPositions(refIndex, 2, &refData);
    const std::vector<quint32> texts = plcPositions(textIndex, 0, &textData);
    // References and note texts are paired by index. Text positions are relative to the note story
    // and clamped to its length: with the story at 5000 and positions 0, 12 and 30, the notes
    // cover [5000, 5012) and [5012, 5030). Empty ranges and a second note at the same reference
    // are dropped.
    for (size_t i = 0; i + 1 < refs.size() && i + 1 < texts.size(); ++i) {
        const quint32 from = storyStart + std::min(texts[i], storyLength);
        const quint32 to = storyStart + std::min(texts[i + 1], storyLength);
        if (from < to && !m_noteRefs.contains(refs[i]))
            m_noteRefs.insert(refs[i], {kind, {from, to}});
    }
}

void Reader::readTextBoxes(quint32 storyStart, quint32 storyLength)
{
    // Each box's text belongs to a shape, which is anchored in the main text.
    qsizetype boxData = 0, anchorData = 0;
    const std::vector<quint32> boxes = plcPositions(56, 22, &boxData);
    QHash<quint32, Range> byShape;
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        // Each 22-byte box record keeps its shape id at byte 14. Each 26-byte anchor record starts
        // with a shape id, and its position is where that shape sits in the main text.
        const quint32 shape = u32(m_table, boxData + 22 * qsizetype(i) + 14);
        const Range text{storyStart + std::min(boxes[i], storyLength), storyStart + std::min(boxes[i + 1], storyLength)};
        if (text.from < text.to && !byShape.contains(shape))
            byShape.insert(shape, text);
    }
    const std::vector<quint32> anchors = plcPositions(40, 26, &anchorData);
    for (size_t i = 0; i + 1 < anchors.size(); ++i) {
        const quint32 shape = u32(m_table, anchorData + 26 * qsizetype(i));
        const auto it = byShape.constFind(shape);
        // Anchors of shapes without a text box are skipped; the first box per shape and the first
        // per anchor win.
        if (it != byShape.constEnd() && !m_textBoxes.contains(anchors[i]))
            m_textBoxes.insert(anchors[i], *it);
    }
}

bool Reader::deletedAt(quint32 cp) const
{
    bool compressed = false;
    const auto fc = fcOfCp(cp, &compressed);
    const PropRun *run = fc ? findRun(m_chpx, *fc) : nullptr;
    if (!run)
        return false;
    bool deleted = false;
    // 0x0800 marks deleted text; as a toggle, 0x81 inverts what came before in the same list.
    forEachSprm(run->grpprl, [&](quint16 sprm, qsizetype off, qsizetype) {
        if (sprm == 0x0800) // sprmCFRMarkDel
            deleted = toggleValue(quint8(run->grpprl.at(off)), deleted);
    });
    return deleted;
}

std::pair<ParaProps, int> Reader::paraInfo(quint32 cp) const
{
    bool compressed = false;
    if (const auto fc = fcOfCp(cp, &compressed)) {
        if (const PropRun *run = findRun(m_papx, *fc)) {
            ParaProps props = stylePara(run->istd);
            applyPara(run->grpprl, &props);
            return {props, run->istd};
        }
    }
    // Without a run, the result is style 0 with no direct properties.
    return {stylePara(0), 0};
}

std::vector<Paragraph> Reader::paragraphs(Range range, bool mainText, SandboxedTextDocument *doc)
{
    std::vector<Paragraph> out;
    Paragraph current;
    bool breakBefore = false;
    struct FieldState { bool inResult = false; QString instruction; };
    std::vector<FieldState> fields;
    QString runText;
    QTextCharFormat runFormat;
    bool haveRun = false;
    // A note's text starts after its label, which brings its own space.
    bool trimStart = !mainText;
    auto flushRun = [&]() {
        // Empty text never becomes a span.
        if (haveRun && !runText.isEmpty())
            current.spans.push_back({runText, runFormat});
        runText.clear();
        haveRun = false;
    };
    // Ends the paragraph with the properties of the one at `cp`.
    auto endParagraph = [&](quint32 cp, QChar mark) {
        flushRun();
        const auto info = paraInfo(cp);
        current.props = info.first;
        current.props.pageBreakBefore = current.props.pageBreakBefore || breakBefore;
        current.istd = info.second;
        current.mark = mark;
        breakBefore = false;
        // The empty rest of an interrupted paragraph is no paragraph.
        if (!(current.continued && current.spans.empty() && mark != QChar(0x07)))
            out.push_back(std::move(current));
        current = Paragraph();
    };
    QString href;
    // A story range can reach past the text the pieces held; reading stops at the end of m_text.
    const quint32 end = std::min<quint32>(range.to, quint32(m_text.size()));
    for (quint32 k = range.from; k < end; ++k) {
        const ushort ch = m_text.at(k).unicode();
        // Tracked changes read as accepted: deleted text (a deleted paragraph
        // mark joins its paragraph to the next) is left out.
        if (deletedAt(k))
            continue;
        // 0x13 opens a field, 0x14 separates its instruction from its result, and 0x15 closes it.
        // Fields nest, so the stack tracks the innermost one.
        if (ch == 0x13) {
            fields.push_back(FieldState());
            continue;
        }
        if (ch == 0x14 && !fields.empty()) {
            fields.back().inResult = true;
            // Matches both HYPERLINK "url" and HYPERLINK \l "name"; the quoted text becomes the
            // link of the result text that follows.
            static const QRegularExpression link(QStringLiteral("HYPERLINK\\s+(?:\\\\l\\s+)?\"([^\"]*)\""));
            const auto m = link.match(fields.back().instruction);
            if (m.hasMatch()) {
                flushRun();
                href = m.captured(1);
            }
            continue;
        }
        // A separator or end with no open field falls through and is dropped as a control
        // character.
        if (ch == 0x15 && !fields.empty()) {
            if (fields.back().instruction.contains(QLatin1String("HYPERLINK"))) {
                flushRun();
                href.clear();
            }
            fields.pop_back();
            continue;
        }
        // Instruction characters are collected, up to 4096, and never shown.
        if (!fields.empty() && !fields.back().inResult) {
            if (fields.back().instruction.size() < 4096)
                fields.back().instruction += QChar(ch);
            continue;
        }
        // In the main text, a reference character becomes the note's label. A zero number from add
        // leaves neither a label nor a pending note, and the character is dropped either way.
        if (mainText && m_notes) {
            const auto ref = m_noteRefs.constFind(k);
            if (ref != m_noteRefs.constEnd()) {
                // The note's mark stays here; its text goes after the body.
                if (const int number = m_notes->add(ref->kind)) {
                    flushRun();
                    current.spans.push_back({DocumentNotes::mark(ref->kind, number),
                                             DocumentNotes::referenceFormat(charFormat(k, m_paraIstdAt[k], href),
                                                                            ref->kind, number)});
                    m_pendingNotes.push_back({ref->kind, number, ref->text});
                }
                continue;
            }
        }
        // 0x0D ends a paragraph, 0x07 a table cell and 0x0C a page or section break; after a
        // break, the next paragraph gets a page break before it.
        if (ch == 0x0D || ch == 0x07 || ch == 0x0C) {
            if (ch == 0x0D && paraInfo(k).first.dropCap) {
                flushRun(); // a drop cap is the first letter of the next paragraph
                continue;
            }
            endParagraph(k, QChar(ch));
            if (ch == 0x0C)
                breakBefore = true;
            continue;
        }
        if (ch == 0x0E) {
            // A column break: what follows is a paragraph of its own.
            flushRun();
            // Splits only when text comes before the break; the part after it is marked continued,
            // so write does not make it a second list item.
            if (!current.spans.empty()) {
                endParagraph(k, QChar(0x0D));
                current.continued = true;
            }
            continue;
        }
        // 0x08 marks a drawn object. Only one that anchors a text box adds text; the others are
        // dropped.
        if (ch == 0x08 && mainText) {
            const auto box = m_textBoxes.constFind(k);
            if (box != m_textBoxes.constEnd()) {
                // A text box is read where it is anchored, between the two
                // parts of the paragraph it interrupts.
                std::vector<Paragraph> inside = paragraphs(*box, false, doc);
                // A box's story ends with an empty paragraph of its own.
                while (!inside.empty() && inside.back().spans.empty() && !inside.back().props.inTable
                       && inside.back().props.itap == 0)
                    inside.pop_back();
                if (!inside.empty()) {
                    flushRun();
                    if (!current.spans.empty()) {
                        endParagraph(k, QChar(0x0D));
                        current.continued = true;
                    }
                    for (Paragraph &p : inside)
                        out.push_back(std::move(p));
                }
            }
            continue;
        }
        QChar outChar(ch);
        // 0x0B becomes a line break and 0x1E a non-breaking hyphen. 0x01 is a picture, kept only
        // when one is found; other control characters except tab are dropped.
        if (ch == 0x0B) outChar = QChar::LineSeparator;
        else if (ch == 0x1E) outChar = QChar(0x2011);
        else if (ch == 0x01) {
            if (const auto image = picture(k, doc)) {
                flushRun();
                current.spans.push_back({QString(QChar::ObjectReplacementCharacter), *image});
            }
            continue;
        } else if (ch < 0x20 && ch != 0x09) continue;
        if (trimStart) {
            if (outChar.isSpace())
                continue;
            trimStart = false;
        }
        // Consecutive characters with equal formats share one span; a change of format starts a
        // new span.
        const QTextCharFormat f = charFormat(k, m_paraIstdAt[k], href);
        if (!haveRun || f != runFormat) {
            flushRun();
            runFormat = f;
            haveRun = true;
        }
        runText += outChar;
    }
    flushRun();
    // Text after the range's last mark still forms a paragraph, with the properties of the range's
    // last character.
    if (!current.spans.empty()) {
        const auto info = paraInfo(end > range.from ? end - 1 : range.from);
        current.props = info.first;
        current.istd = info.second;
        out.push_back(std::move(current));
    }
    return out;
}

bool Reader::write(QTextCursor &cursor, const std::vector<Paragraph> &paragraphs, QString *error)
{
    bool fresh = true;
    QHash<quint64, QTextList *> localLists;
    // Lists go on through the whole body; a note's lists are its own.
    QHash<quint64, QTextList *> &lists = cursor.document() == m_bodyDocument ? m_lists : localLists;
    auto writeParagraph = [&](QTextCursor &cur, const Paragraph &p, bool &isFresh, bool allowList) {
        // The first paragraph fills the cursor's current block instead of leaving an empty one
        // above it.
        if (!isFresh)
            cur.insertBlock();
        isFresh = false;
        QTextBlockFormat bf;
        static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        // jc values 0 to 3 map to left, centre, right and justify; larger values clamp to justify.
        bf.setAlignment(aligns[std::clamp(p.props.jc, 0, 3)]);
        bf.setLeftMargin(p.props.left / 20.0);
        bf.setRightMargin(p.props.right / 20.0);
        bf.setTextIndent(p.props.first / 20.0);
        bf.setTopMargin(p.props.before / 20.0);
        bf.setBottomMargin(p.props.after / 20.0);
        if (p.props.outline >= 0 && p.props.outline < 6)
            bf.setHeadingLevel(p.props.outline + 1);
        if (p.props.pageBreakBefore)
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cur.setBlockFormat(bf);
        // An empty paragraph takes charFormat at position 0 under its own style, without the
        // anchor; otherwise the block takes its first span's format.
        QTextCharFormat blockChar = charFormat(0, p.istd, QString());
        blockChar.setAnchor(false);
        if (!p.spans.empty())
            blockChar = p.spans.front().format;
        cur.setBlockCharFormat(blockChar);
        for (const Span &s : p.spans) {
            if (s.format.isImageFormat())
                cur.insertImage(s.format.toImageFormat());
            else
                cur.insertText(s.text, s.format);
        }
        // List items are keyed by override and level as (ilfo << 8) | level, so ilfo 2 at level 1
        // is 0x201. Paragraphs with the same key join one list wherever they sit in the body.
        // Continued parts and table cells never become items.
        if (allowList && p.props.ilfo > 0 && !p.continued) {
            const int level = std::clamp(p.props.ilvl, 0, 8);
            const quint64 key = (quint64(quint32(p.props.ilfo)) << 8) | quint64(level);
            if (QTextList *list = lists.value(key)) {
                list->add(cur.block());
            } else {
                ListLevel format;
                // The override's list id gives the list's levels; an unknown override or level
                // keeps the default disc with "." after it.
                if (size_t(p.props.ilfo - 1) < m_lfoList.size()) {
                    const std::vector<ListLevel> levels = m_listLevels.value(m_lfoList[size_t(p.props.ilfo - 1)]);
                    if (size_t(level) < levels.size())
                        format = levels[size_t(level)];
                }
                QTextListFormat lf;
                lf.setStyle(format.style);
                lf.setNumberPrefix(format.prefix);
                lf.setNumberSuffix(format.suffix);
                lf.setIndent(level + 1);
                lists.insert(key, cur.createList(lf));
            }
        }
    };

    size_t i = 0;
    while (i < paragraphs.size()) {
        const Paragraph &p = paragraphs[i];
        if (!(p.props.inTable || p.props.itap > 0)) {
            writeParagraph(cursor, p, fresh, true);
            ++i;
            continue;
        }
        // A table: rows end with a row-end mark.
        std::vector<std::vector<std::vector<const Paragraph *>>> rows;
        std::vector<std::vector<const Paragraph *>> row;
        std::vector<const Paragraph *> cell;
        while (i < paragraphs.size() && (paragraphs[i].props.inTable || paragraphs[i].props.itap > 0)) {
            const Paragraph &q = paragraphs[i];
            ++i;
            if (q.props.ttp) {
                if (!cell.empty()) {
                    row.push_back(cell);
                    cell.clear();
                }
                rows.push_back(row);
                row.clear();
                continue;
            }
            cell.push_back(&q);
            if (q.mark == QChar(0x07)) {
                row.push_back(cell);
                cell.clear();
            }
        }
        if (!cell.empty())
            row.push_back(cell);
        if (!row.empty())
            rows.push_back(row);
        // The widest row sets the column count; shorter rows leave their last cells empty.
        size_t cols = 1;
        for (const auto &r : rows)
            cols = std::max(cols, r.size());
        if (rows.empty())
            continue;
        if (cols > 512) {
            *error = QStringLiteral("the document's table is too wide");
            return false;
        }
        // Each row's width and then the table's cell total go to m_cells, which counts every
        // story's tables. A refused placement ends reading with its reason.
        for (const auto &r : rows)
            m_cells.write(qint64(r.size()));
        if (!m_cells.place(qint64(rows.size()) * qint64(cols))) {
            *error = m_cells.why();
            return false;
        }
        QTextTable *table = insertBorderedTable(cursor, int(rows.size()), int(cols));
        for (size_t r = 0; r < rows.size(); ++r) {
            // A stop request is checked once per row.
            if (m_bodyDocument && m_bodyDocument->stopRequested()) {
                *error = SandboxedTextDocument::stoppedMessage();
                return false;
            }
            for (size_t col = 0; col < rows[r].size(); ++col) {
                QTextCursor cc = table->cellAt(int(r), int(col)).firstCursorPosition();
                bool cellFresh = true;
                for (const Paragraph *q : rows[r][col])
                    writeParagraph(cc, *q, cellFresh, false);
            }
        }
        // Writing continues after the table, in a fresh block.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
    }
    return true;
}

bool Reader::run(SandboxedTextDocument *doc, DocumentNotes *notes, QString *error)
{
    auto fail = [error](const char *why) {
        *error = QString::fromLatin1(why);
        return false;
    };
    m_notes = notes;
    m_bodyDocument = doc;
    // The signature 0xA5EC opens the file information block; bit 0x0100 of its flags marks
    // encryption.
    if (m_word.size() < 0x9A || u16(m_word, 0) != 0xA5EC)
        return fail("the file is not a Word 97-2003 document");
    const quint16 flags = u16(m_word, 0x0A);
    if (flags & 0x0100)
        return fail("the document is encrypted");

    // Locate the variable parts of the file information block.
    qsizetype pos = 32;
    // After 32 fixed bytes come csw 16-bit values and cslw 32-bit values, each group preceded by
    // its count. The story lengths sit from byte 12 of the 32-bit values on.
    const int csw = u16(m_word, pos);
    pos += 2 + csw * 2;
    if (pos + 2 > m_word.size())
        return fail("the document is damaged");
    const int cslw = u16(m_word, pos);
    pos += 2;
    const qsizetype lw = pos;
    pos += cslw * 4;
    if (pos + 2 > m_word.size() || cslw < 4)
        return fail("the document is damaged");
    // The stories follow each other: main text, footnotes, headers, macros,
    // comments, endnotes, text boxes, header text boxes.
    std::array<quint32, 8> ccp{};
    // Lengths the block does not hold read as zero: with a cslw of 6, only the first three stories
    // get lengths.
    for (int s = 0; s < 8; ++s)
        ccp[size_t(s)] = s < cslw - 3 ? u32(m_word, lw + 12 + 4 * s) : 0;
    const int cbRgFcLcb = u16(m_word, pos);
    pos += 2;
    m_fcLcb = pos;
    // At least 34 pairs are needed, because the piece table is pair 33.
    if (m_fcLcb + qsizetype(cbRgFcLcb) * 8 > m_word.size() || cbRgFcLcb < 34)
        return fail("the document is damaged");
    m_fcLcbCount = cbRgFcLcb;

    // Piece table.
    const quint32 fcClx = fcAt(33), lcbClx = lcbAt(33);
    if (quint64(fcClx) + lcbClx > quint64(m_table.size()) || lcbClx < 5)
        return fail("the document's text table is damaged");
    const QByteArray clx = m_table.mid(fcClx, lcbClx);
    qsizetype c = 0;
    // Property blocks tagged 0x01, each a 16-bit size and then data, come first and are skipped.
    // The piece table follows, tagged 0x02 with a 32-bit size.
    while (c < clx.size() && clx.at(c) == 0x01) {
        if (c + 3 > clx.size())
            return fail("the document's text table is damaged");
        c += 3 + u16(clx, c + 1);
    }
    if (c + 5 > clx.size() || clx.at(c) != 0x02)
        return fail("the document's text table is damaged");
    const quint32 lcbPlc = u32(clx, c + 1);
    const qsizetype plc = c + 5;
    // The piece table holds n + 1 positions and n 8-byte descriptors, so it takes 12 bytes per
    // piece beyond the first 4.
    if (plc + qsizetype(lcbPlc) > clx.size() || lcbPlc < 4 || (lcbPlc - 4) % 12)
        return fail("the document's text table is damaged");
    const quint32 pieces = (lcbPlc - 4) / 12;
    for (quint32 k = 0; k < pieces; ++k) {
        Piece p;
        p.cpStart = u32(clx, plc + 4 * k);
        p.cpEnd = u32(clx, plc + 4 * (k + 1));
        // Bit 30 of a descriptor's offset marks one-byte text, whose real byte offset is half the
        // stored value: 0x40001000 becomes 0x800.
        const quint32 fcRaw = u32(clx, plc + 4 * (pieces + 1) + 8 * k + 2);
        p.compressed = fcRaw & 0x40000000;
        p.fc = p.compressed ? (fcRaw & 0x3FFFFFFF) / 2 : (fcRaw & 0x3FFFFFFF);
        if (p.cpEnd < p.cpStart)
            return fail("the document's text table is damaged");
        const quint64 bytes = quint64(p.cpEnd - p.cpStart) * (p.compressed ? 1 : 2);
        // Each piece must fit inside WordDocument, so later reads of its characters stay in range.
        if (quint64(p.fc) + bytes > quint64(m_word.size()))
            return fail("the document's text is damaged");
        m_pieces.push_back(p);
    }
    // fcOfCp needs the pieces sorted by start.
    std::sort(m_pieces.begin(), m_pieces.end(), [](const Piece &a, const Piece &b) { return a.cpStart < b.cpStart; });

    // The text of every story, as far as the pieces hold it.
    std::array<quint32, 9> storyStart{};
    for (size_t s = 0; s < 8; ++s)
        storyStart[s + 1] = quint32(std::min<quint64>(quint64(storyStart[s]) + ccp[s], 0x7FFFFFFF));
    const quint32 ccpText = ccp[0];
    const quint32 total = storyStart[8];
    m_text.reserve(qsizetype(std::min<quint32>(total, 64 * 1024 * 1024)));
    for (const Piece &p : m_pieces) {
        // Text is taken only while pieces follow each other without a gap. m_text therefore runs
        // from position 0, and each index is a character position; text past a gap is left out.
        if (p.cpStart >= total || quint32(m_text.size()) != p.cpStart)
            break;
        const quint32 end = std::min(p.cpEnd, total);
        for (quint32 cp = p.cpStart; cp < end; ++cp) {
            ushort ch;
            if (p.compressed) {
                const quint8 b = quint8(m_word.at(p.fc + (cp - p.cpStart)));
                // Bytes outside 0x80 to 0x9F keep their own value as the code point.
                ch = (b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : b;
            } else {
                ch = u16(m_word, p.fc + (cp - p.cpStart) * 2);
            }
            m_text += QChar(ch);
        }
    }

    // All of these must be loaded before paragraphs runs. A table that fails to read leaves its
    // data empty, and reading goes on without it.
    readFkps(fcAt(12), lcbAt(12), false, &m_chpx);
    readFkps(fcAt(13), lcbAt(13), true, &m_papx);
    readStyles(fcAt(1), lcbAt(1));
    readFonts(fcAt(15), lcbAt(15));
    readLists();
    readNotes(2, 3, storyStart[1], ccp[1], DocumentNotes::Kind::Footnote);
    readNotes(46, 47, storyStart[5], ccp[5], DocumentNotes::Kind::Endnote);
    readTextBoxes(storyStart[6], ccp[6]);

    // The paragraph style of a character comes from its paragraph's mark; find
    // marks ahead so runs can use the style's character properties.
    {
        int istd = 0;
        m_paraIstdAt.resize(size_t(m_text.size()));
        // Scanning backwards, each character takes the style of the next paragraph or cell mark at
        // or after it. The last character counts as a mark, so text after the final mark gets a
        // style too.
        for (qsizetype k = m_text.size() - 1; k >= 0; --k) {
            const ushort ch = m_text.at(k).unicode();
            if (ch == 0x0D || ch == 0x07 || k == m_text.size() - 1)
                istd = paraInfo(quint32(k)).second;
            m_paraIstdAt[size_t(k)] = istd;
        }
    }

    QTextCursor cursor(doc);
    // The main text comes first: its note references fill m_pendingNotes, whose texts are written
    // afterwards.
    if (!write(cursor, paragraphs({0, ccpText}, true, doc), error))
        return false;
    // The notes' text, each after its label.
    for (const PendingNote &note : m_pendingNotes) {
        QTextCursor at = m_notes->begin(note.kind, note.number);
        if (!write(at, paragraphs(note.text, false, doc), error))
            return false;
    }
    return true;
}

} // namespace

bool DocReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error)
{
    CompoundFile cfb;
    if (!cfb.open(data, error))
        return false;
    const auto word = cfb.stream(QStringLiteral("WordDocument"));
    if (!word || word->size() < 0x9A || u16(*word, 0) != 0xA5EC) {
        *error = QStringLiteral("the file is not a Word 97-2003 document");
        return false;
    }
    // Word 6 and Word 95 files keep everything in one stream, in a layout of
    // their own.
    const quint16 nFib = u16(*word, 2);
    // nFib values 0x65 to 0xC0 are Word 6/95, and any other nonzero value below 0xC1 is older
    // still; zero passes on to the Reader.
    if (nFib >= 0x0065 && nFib < 0x00C1) {
        *error = QStringLiteral("the file is a Word 6/95 document, which Velmora does not read");
        return false;
    }
    if (nFib < 0x00C1 && nFib != 0) {
        *error = QStringLiteral("Word documents older than Word 97 are not supported");
        return false;
    }
    // Bit 0x0200 of the flags picks which table stream holds the tables.
    const bool table1 = u16(*word, 0x0A) & 0x0200;
    const auto table = cfb.stream(table1 ? QStringLiteral("1Table") : QStringLiteral("0Table"));
    if (!table) {
        *error = QStringLiteral("the document's table stream is missing");
        return false;
    }
    // Without a Data stream the array is empty, so picture() finds no header and the pictures are
    // skipped.
    const QByteArray pictures = cfb.stream(QStringLiteral("Data")).value_or(QByteArray());
    DocumentNotes notes;
    Reader reader(*word, *table, pictures);
    if (!reader.run(doc, &notes, error))
        return false;
    // The notes are appended after the body only once the whole document has been read.
    notes.appendTo(doc);
    return true;
}
