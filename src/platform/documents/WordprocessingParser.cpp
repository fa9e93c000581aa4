/*
 * Converts WordprocessingML into a SandboxedTextDocument, accepting both the usual element names
 * and the Word 2003 XML ones such as listDef, hlink and binData. parseStyles and parseNumbering
 * first fill the parser's style and list tables. parseBody and parseNotes then each run a Body,
 * which streams the XML and builds blocks, runs, lists, tables, pictures and notes, consulting
 * those tables whenever a paragraph finishes. Properties are held as optional values and merged
 * layer over layer, so a more specific layer overrides only what it sets. The caller's Hooks
 * resolve link ids and image bytes, and the parser keeps the image counter and m_cells across
 * every Body it creates.
 */
#include "WordprocessingParser.h"

#include "BorderedTable.h"
#include "platform/documents/LeftOutPictures.h"
#include "platform/images/ImageLoader.h"
#include "ListNumbering.h"
#include "SandboxedTextDocument.h"
#include "StyleInheritance.h"
#include "TableMerges.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace {

// The deepest element nesting that run() accepts before refusing the document. The reading is
// iterative, so this bounds the depth counter rather than recursion.
constexpr int MaxDepth = 1000;

// Returns the value of the first attribute whose local name matches, or a null string when none
// does. hasAttr tells an absent attribute apart from an empty one.
QString attr(const QXmlStreamReader &r, QLatin1String name)
{
    const auto attrs = r.attributes();
    for (const auto &a : attrs)
        if (a.name() == name)
            return a.value().toString();
    return {};
}

bool hasAttr(const QXmlStreamReader &r, QLatin1String name)
{
    const auto attrs = r.attributes();
    for (const auto &a : attrs)
        if (a.name() == name)
            return true;
    return false;
}

// An on/off property: absent value means on; "0", "false", "off" mean off.
bool toggle(const QXmlStreamReader &r)
{
    // A val of none also counts as off. A missing val reads as an empty string, which counts as
    // on, so a bare b element means bold.
    const QString v = attr(r, QLatin1String("val"));
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off")
             || v == QLatin1String("none"));
}

// Parses six hex digits as RGB, so FF0000 gives red. The value auto, any other length, or text
// that is not hex gives an invalid QColor, which callers ignore.
QColor hexColor(const QString &v)
{
    if (v.size() != 6 || v == QLatin1String("auto"))
        return {};
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    return ok ? QColor::fromRgb(rgb) : QColor();
}

// Unknown names give an invalid QColor, so readRunProps keeps whatever background was set before.
QColor highlightColor(const QString &name)
{
    static const QHash<QString, QColor> colors = {
        {"yellow", QColor(255, 255, 0)}, {"green", QColor(0, 255, 0)}, {"cyan", QColor(0, 255, 255)},
        {"magenta", QColor(255, 0, 255)}, {"blue", QColor(0, 0, 255)}, {"red", QColor(255, 0, 0)},
        {"darkBlue", QColor(0, 0, 128)}, {"darkCyan", QColor(0, 128, 128)},
        {"darkGreen", QColor(0, 128, 0)}, {"darkMagenta", QColor(128, 0, 128)},
        {"darkRed", QColor(128, 0, 0)}, {"darkYellow", QColor(128, 128, 0)},
        {"darkGray", QColor(128, 128, 128)}, {"lightGray", QColor(192, 192, 192)},
        {"black", QColor(0, 0, 0)}, {"white", QColor(255, 255, 255)}};
    return colors.value(name);
}

// Twentieths of a point to points.
double twips(const QString &v)
{
    // For example, 720 twips give 36 points; text that is not a number gives 0.
    return v.toDouble() / 20.0;
}

// Maps a numbering format, given by name or by its Word 2003 number, to a Qt list style. Both
// bullet and none give a disc. Any format not listed, decimal included, gives decimal numbers.
QTextListFormat::Style listStyleFor(const QString &fmt)
{
    // Word 2003 XML spells the formats as numbers.
    if (fmt == QLatin1String("bullet") || fmt == QLatin1String("23") || fmt == QLatin1String("none"))
        return QTextListFormat::ListDisc;
    if (fmt == QLatin1String("lowerLetter") || fmt == QLatin1String("4"))
        return QTextListFormat::ListLowerAlpha;
    if (fmt == QLatin1String("upperLetter") || fmt == QLatin1String("3"))
        return QTextListFormat::ListUpperAlpha;
    if (fmt == QLatin1String("lowerRoman") || fmt == QLatin1String("2"))
        return QTextListFormat::ListLowerRoman;
    if (fmt == QLatin1String("upperRoman") || fmt == QLatin1String("1"))
        return QTextListFormat::ListUpperRoman;
    return QTextListFormat::ListDecimal;
}

double cssPoints(const QString &style, const QString &key)
{
    // Scans a VML style attribute for name:number pairs and converts the first pair whose name
    // equals key to points. For example, width:2in gives 144 and width:96px gives 72. A number
    // with no unit is taken as points, and a missing key gives 0.
    static const QRegularExpression re(QStringLiteral("([a-z-]+)\\s*:\\s*([0-9.]+)(pt|in|px|cm|mm)?"));
    auto it = re.globalMatch(style);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) != key)
            continue;
        const double v = m.captured(2).toDouble();
        const QString unit = m.captured(3);
        if (unit == QLatin1String("in")) return v * 72;
        if (unit == QLatin1String("cm")) return v * 72 / 2.54;
        if (unit == QLatin1String("mm")) return v * 72 / 25.4;
        if (unit == QLatin1String("px")) return v * 0.75;
        return v;
    }
    return 0;
}

using StyleInheritance::take;

} // namespace

// Overlays o onto this object field by field through StyleInheritance::take; callers apply the
// layers from least to most specific.
void WordprocessingParser::RunProps::mergeFrom(const RunProps &o)
{
    take(bold, o.bold); take(italic, o.italic); take(underline, o.underline); take(strike, o.strike);
    take(superSub, o.superSub); take(pointSize, o.pointSize); take(color, o.color);
    take(background, o.background); take(font, o.font);
}

void WordprocessingParser::ParaProps::mergeFrom(const ParaProps &o)
{
    take(align, o.align); take(left, o.left); take(right, o.right); take(first, o.first);
    take(before, o.before); take(after, o.after); take(outline, o.outline); take(numId, o.numId);
    take(level, o.level);
    // These two are plain flags, so they are ORed: once any layer sets one, no later layer can
    // clear it.
    pageBreakBefore = pageBreakBefore || o.pageBreakBefore;
    dropCap = dropCap || o.dropCap;
}

WordprocessingParser::WordprocessingParser(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

// Reads the children of an rPr whose start tag has just been read, stopping after its end tag.
// depth starts at 1 for that open element, and each child start tag adds a level that its end tag
// removes. rPrChange is skipped whole, so the properties from before a tracked change never apply.
void WordprocessingParser::readRunProps(QXmlStreamReader &r, RunProps *p, QString *styleId) const
{
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == QLatin1String("rPrChange")) { // the properties before a tracked change
            r.skipCurrentElement();
            continue;
        }
        ++depth;
        // The deleted flag matters only for the paragraph mark's run, where it makes endParagraph
        // join the paragraph to the next one.
        if (n == QLatin1String("del") || n == QLatin1String("moveFrom")) p->deleted = true;
        else if (n == QLatin1String("rStyle") && styleId) *styleId = attr(r, QLatin1String("val"));
        else if (n == QLatin1String("b")) p->bold = toggle(r);
        else if (n == QLatin1String("i")) p->italic = toggle(r);
        else if (n == QLatin1String("u")) p->underline = toggle(r);
        else if (n == QLatin1String("strike") || n == QLatin1String("dstrike")) p->strike = toggle(r);
        else if (n == QLatin1String("sz")) {
            // sz is in half-points, so 24 gives 12 pt. Values at or below 0, or at or above 4000,
            // are ignored.
            const double hp = attr(r, QLatin1String("val")).toDouble();
            if (hp > 0 && hp < 4000)
                p->pointSize = hp / 2.0;
        } else if (n == QLatin1String("color")) {
            const QColor c = hexColor(attr(r, QLatin1String("val")));
            if (c.isValid())
                p->color = c;
        } else if (n == QLatin1String("highlight")) {
            const QColor c = highlightColor(attr(r, QLatin1String("val")));
            if (c.isValid())
                p->background = c;
        } else if (n == QLatin1String("shd")) {
            const QColor c = hexColor(attr(r, QLatin1String("fill")));
            if (c.isValid())
                p->background = c;
        } else if (n == QLatin1String("rFonts")) {
            // Prefers the ascii font and falls back to hAnsi.
            QString f = attr(r, QLatin1String("ascii"));
            if (f.isEmpty())
                f = attr(r, QLatin1String("hAnsi"));
            if (!f.isEmpty())
                p->font = f;
        } else if (n == QLatin1String("vertAlign")) {
            const QString v = attr(r, QLatin1String("val"));
            // Any other value, such as baseline, sets 0, which toCharFormat leaves as normal
            // alignment.
            p->superSub = v == QLatin1String("superscript") ? 1 : v == QLatin1String("subscript") ? -1 : 0;
        }
    }
}

// Uses the same depth scheme as readRunProps, for a pPr. Its nested rPr describes the paragraph
// mark and goes to markRun when one is given, or into a throwaway otherwise.
void WordprocessingParser::readParaProps(QXmlStreamReader &r, ParaProps *p, RunProps *markRun, QString *styleId) const
{
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == QLatin1String("rPr")) {
            RunProps ignored;
            // readRunProps consumes the rPr's end tag itself, so depth is not raised for it.
            readRunProps(r, markRun ? markRun : &ignored);
            continue;
        }
        if (n == QLatin1String("sectPr") || n == QLatin1String("pPrChange")) {
            r.skipCurrentElement();
            continue;
        }
        ++depth;
        if (n == QLatin1String("jc")) {
            const QString v = attr(r, QLatin1String("val"));
            // Values other than center, right/end and both/distribute, including left and start,
            // align left.
            if (v == QLatin1String("center")) p->align = Qt::AlignHCenter;
            else if (v == QLatin1String("right") || v == QLatin1String("end")) p->align = Qt::AlignRight;
            else if (v == QLatin1String("both") || v == QLatin1String("distribute")) p->align = Qt::AlignJustify;
            else p->align = Qt::AlignLeft;
        } else if (n == QLatin1String("ind")) {
            // Both the left/right names and the start/end names are read, the former first.
            QString left = attr(r, QLatin1String("left"));
            if (left.isEmpty())
                left = attr(r, QLatin1String("start"));
            if (!left.isEmpty()) p->left = twips(left);
            QString right = attr(r, QLatin1String("right"));
            if (right.isEmpty())
                right = attr(r, QLatin1String("end"));
            if (!right.isEmpty()) p->right = twips(right);
            if (hasAttr(r, QLatin1String("firstLine"))) p->first = twips(attr(r, QLatin1String("firstLine")));
            // hanging is read after firstLine, so when both are present the negative value wins;
            // for example, hanging=360 gives -18 pt.
            if (hasAttr(r, QLatin1String("hanging"))) p->first = -twips(attr(r, QLatin1String("hanging")));
        } else if (n == QLatin1String("spacing")) {
            if (hasAttr(r, QLatin1String("before"))) p->before = twips(attr(r, QLatin1String("before")));
            if (hasAttr(r, QLatin1String("after"))) p->after = twips(attr(r, QLatin1String("after")));
        } else if (n == QLatin1String("outlineLvl")) {
            p->outline = attr(r, QLatin1String("val")).toInt();
        } else if (n == QLatin1String("numId") || n == QLatin1String("ilfo")) {
            // ilfo is the Word 2003 XML list id and is kept in the same field as numId.
            p->numId = attr(r, QLatin1String("val"));
        } else if (n == QLatin1String("ilvl")) {
            p->level = attr(r, QLatin1String("val")).toInt();
        } else if (n == QLatin1String("pageBreakBefore")) {
            p->pageBreakBefore = toggle(r);
        } else if (n == QLatin1String("framePr")) {
            const QString cap = attr(r, QLatin1String("dropCap"));
            p->dropCap = cap == QLatin1String("drop") || cap == QLatin1String("margin");
        } else if (n == QLatin1String("pStyle") && styleId) {
            *styleId = attr(r, QLatin1String("val"));
        }
    }
}

// Walks the XML up to body. Each w:style goes into m_styles, and the run properties under
// docDefaults go into m_defaultRun. currentId ties each name, basedOn, rPr and pPr to its
// enclosing style. The paragraph style marked default becomes m_defaultParaStyle, used for
// paragraphs that name no style.
void WordprocessingParser::parseStyles(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    QString currentId;
    bool inDefaults = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) {
            if (r.name() == QLatin1String("style"))
                currentId.clear();
            else if (r.name() == QLatin1String("docDefaults"))
                inDefaults = false;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == QLatin1String("docDefaults")) {
            inDefaults = true;
        } else if (n == QLatin1String("style")) {
            currentId = attr(r, QLatin1String("styleId"));
            if (attr(r, QLatin1String("type")) == QLatin1String("paragraph")
                && (attr(r, QLatin1String("default")) == QLatin1String("1")
                    || attr(r, QLatin1String("default")) == QLatin1String("on")))
                m_defaultParaStyle = currentId;
            // insert replaces any earlier entry, so when two styles share an id only the last
            // definition's properties survive.
            m_styles.insert(currentId, Style());
        } else if (n == QLatin1String("name") && !currentId.isEmpty()) {
            m_styles[currentId].name = attr(r, QLatin1String("val"));
        } else if (n == QLatin1String("basedOn") && !currentId.isEmpty()) {
            m_styles[currentId].basedOn = attr(r, QLatin1String("val"));
        } else if (n == QLatin1String("rPr")) {
            if (!currentId.isEmpty())
                readRunProps(r, &m_styles[currentId].run);
            else if (inDefaults)
                readRunProps(r, &m_defaultRun);
        } else if (n == QLatin1String("pPr") && !currentId.isEmpty()) {
            // A style's pPr may hold an rPr for the paragraph mark; it goes into the style's own
            // run properties.
            readParaProps(r, &m_styles[currentId].para, &m_styles[currentId].run);
        } else if (n == QLatin1String("body")) {
            // In a single-file document the body follows the definitions, so reading stops there.
            break;
        }
    }
}

// Builds two tables for finishParagraph. m_abstractLevels maps an abstract id, then a level, to a
// list style and the number's prefix and suffix. m_numToAbstract maps a concrete list id to its
// abstract id. Both the abstractNum/num names and the Word 2003 listDef/list/ilfo/ilst names are
// read. level stays -1 outside a lvl, so a numFmt or lvlText found elsewhere is ignored.
void WordprocessingParser::parseNumbering(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    QString abstractId;
    QString numId;
    int level = -1;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) {
            const auto n = r.name();
            if (n == QLatin1String("abstractNum") || n == QLatin1String("listDef"))
                abstractId.clear();
            else if (n == QLatin1String("num") || n == QLatin1String("list"))
                numId.clear();
            else if (n == QLatin1String("lvl"))
                level = -1;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const auto n = r.name();
        if (n == QLatin1String("abstractNum")) {
            abstractId = attr(r, QLatin1String("abstractNumId"));
        } else if (n == QLatin1String("listDef")) {
            abstractId = attr(r, QLatin1String("listDefId"));
        } else if (n == QLatin1String("lvl") && !abstractId.isEmpty()) {
            level = attr(r, QLatin1String("ilvl")).toInt();
        } else if ((n == QLatin1String("numFmt") || n == QLatin1String("nfc")) && !abstractId.isEmpty() && level >= 0) {
            m_abstractLevels[abstractId][level].style = listStyleFor(attr(r, QLatin1String("val")));
        } else if (n == QLatin1String("lvlText") && !abstractId.isEmpty() && level >= 0) {
            // "%1." or "(%2)": the text around the level's number.
            const QString text = attr(r, QLatin1String("val"));
            static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
            // Only the text before the first placeholder and after the last one becomes an affix;
            // last + 2 steps past the two-character placeholder. For example, "(%2)" gives "(" and
            // ")", and "%1.%2." gives "" and ".". Text with no placeholder leaves the level
            // unchanged.
            const qsizetype first = text.indexOf(placeholder);
            if (first >= 0) {
                const qsizetype last = text.lastIndexOf(placeholder);
                ListLevel &l = m_abstractLevels[abstractId][level];
                l.prefix = ListNumbering::affix(text.left(first));
                l.suffix = ListNumbering::affix(text.mid(last + 2));
            }
        } else if (n == QLatin1String("num") && abstractId.isEmpty()) {
            numId = attr(r, QLatin1String("numId"));
        } else if (n == QLatin1String("list") && abstractId.isEmpty()) {
            numId = attr(r, QLatin1String("ilfo"));
        } else if ((n == QLatin1String("abstractNumId") || n == QLatin1String("ilst")) && !numId.isEmpty()) {
            m_numToAbstract.insert(numId, attr(r, QLatin1String("val")));
        } else if (n == QLatin1String("body")) {
            break;
        }
    }
}

// Decodes each binData element's base64 text into out, keyed by its name attribute, and a repeated
// name replaces the earlier bytes. The decoded sizes are summed; the element that takes the total
// past 256 MiB is left out, along with every one after it.
void WordprocessingParser::collectBinData(const QByteArray &xml, QHash<QString, QByteArray> *out)
{
    QXmlStreamReader r(xml);
    qint64 total = 0;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("binData"))
            continue;
        const QString name = attr(r, QLatin1String("name"));
        const QByteArray data = QByteArray::fromBase64(r.readElementText().toLatin1());
        total += data.size();
        if (total > 256 * 1024 * 1024)
            break;
        out->insert(name, data);
    }
}

// Folds the run properties of every style that StyleInheritance::chain yields for id into one
// RunProps, through mergeFrom in the chain's order.
WordprocessingParser::RunProps WordprocessingParser::styleRun(const QString &id) const
{
    RunProps props;
    for (const Style *s : StyleInheritance::chain(m_styles, id, &Style::basedOn))
        props.mergeFrom(s->run);
    return props;
}

// Does the same for paragraph properties.
WordprocessingParser::ParaProps WordprocessingParser::stylePara(const QString &id) const
{
    ParaProps props;
    for (const Style *s : StyleInheritance::chain(m_styles, id, &Style::basedOn))
        props.mergeFrom(s->para);
    return props;
}

// An explicit outline level from 0 to 5 gives heading 1 to 6. Any other value falls through to the
// style names.
int WordprocessingParser::headingLevel(const QString &styleId, const ParaProps &props) const
{
    if (props.outline && *props.outline >= 0 && *props.outline < 6)
        return *props.outline + 1;
    // "heading 1" by name or id, on the style or one it is based on; names
    // converted from OpenDocument spell spaces as "_20_".
    static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-6])$"));
    // Follows basedOn for at most 16 steps, which also ends a loop of styles based on each other.
    // At each step both the style's name and its id are tried; for example, the name heading_20_2
    // becomes "heading 2" and gives level 2. An id missing from m_styles is still tried on its own
    // before the walk stops.
    QString cur = styleId;
    for (int i = 0; i < 16 && !cur.isEmpty(); ++i) {
        const auto it = m_styles.constFind(cur);
        for (QString name : {it == m_styles.constEnd() ? QString() : it->name, cur}) {
            name.replace(QLatin1String("_20_"), QLatin1String(" "));
            const auto m = heading.match(name.toLower());
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
        if (it == m_styles.constEnd())
            break;
        cur = it->basedOn;
    }
    return 0;
}

namespace {

// Boolean properties left unset mean off. Size, font and colours are set only when present, so
// Qt's defaults hold otherwise. A link gets an anchor and href, plus blue text and an underline
// only where the run did not set a colour or underline itself.
QTextCharFormat toCharFormat(const WordprocessingParser::RunProps &p, const QString &href)
{
    QTextCharFormat f;
    f.setFontWeight(p.bold.value_or(false) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic.value_or(false));
    f.setFontUnderline(p.underline.value_or(false));
    f.setFontStrikeOut(p.strike.value_or(false));
    if (p.superSub && *p.superSub > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.superSub && *p.superSub < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (p.pointSize)
        f.setFontPointSize(*p.pointSize);
    if (p.font)
        f.setFontFamilies({*p.font});
    if (p.color)
        f.setForeground(*p.color);
    if (p.background)
        f.setBackground(*p.background);
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
        if (!p.color)
            f.setForeground(QColor(0, 0, 238));
        if (!p.underline)
            f.setFontUnderline(true);
    }
    return f;
}

// Pulls the quoted target out of a field instruction such as HYPERLINK "target", with or without
// the \l switch; the target of an \l link is returned without a leading #. No match gives a null
// string.
QString hyperlinkFromInstruction(const QString &instr)
{
    static const QRegularExpression re(QStringLiteral("HYPERLINK\\s+(?:\\\\l\\s+)?\"([^\"]*)\""));
    const auto m = re.match(instr);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Reads a table row's properties, from just inside w:trPr to its end.
struct RowProps {
    // Empty grid columns before the row's first cell, clamped to 0..512.
    int gridBefore = 0;
    bool deleted = false;
};

// Uses the same depth scheme as the run and paragraph readers: trPrChange is skipped whole, and a
// del child marks the row as a tracked deletion.
RowProps readRowProps(QXmlStreamReader &r)
{
    RowProps props;
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) { --depth; continue; }
        if (t != QXmlStreamReader::StartElement) continue;
        if (r.name() == QLatin1String("trPrChange")) {
            r.skipCurrentElement();
            continue;
        }
        ++depth;
        if (r.name() == QLatin1String("gridBefore"))
            props.gridBefore = std::clamp(attr(r, QLatin1String("val")).toInt(), 0, 512);
        else if (r.name() == QLatin1String("del"))
            props.deleted = true;
    }
    return props;
}

enum class VMerge { None, Restart, Continue };

// span comes from gridSpan, clamped to 1..512. vmerge is None when absent, Restart only for
// val=restart, and Continue for any other value, a missing one included.
struct CellProps {
    int span = 1;
    VMerge vmerge = VMerge::None;
};

// Reads a table cell's properties, from just inside w:tcPr to its end.
CellProps readCellProps(QXmlStreamReader &r)
{
    CellProps props;
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement) { --depth; continue; }
        if (t != QXmlStreamReader::StartElement) continue;
        const auto n = r.name();
        if (n == QLatin1String("tcPrChange")) { // the cell as it was before a tracked change
            r.skipCurrentElement();
            continue;
        }
        ++depth;
        if (n == QLatin1String("gridSpan")) {
            props.span = std::clamp(attr(r, QLatin1String("val")).toInt(), 1, 512);
        } else if (n == QLatin1String("vMerge") || n == QLatin1String("vmerge")) {
            props.vmerge = attr(r, QLatin1String("val")) == QLatin1String("restart") ? VMerge::Restart : VMerge::Continue;
        }
    }
    return props;
}

// State for one open table; nested tables stack in Body::m_tables.
struct TableContext {
    // Created only when the first cell is placed, so a table with no cells inserts nothing.
    QTextTable *table = nullptr;
    // The number of gridCol elements, which sets the width of the first row.
    int gridCols = 0;
    int row = -1;
    int col = 0;          // the next free grid column of the row
    bool rowOpen = false; // the row exists in the QTextTable
    // A tc has started but its cell is not placed yet. Placement waits until after tcPr, so the
    // cell's span and merge are known first.
    bool cellPending = false;
    CellProps cell;
    // Merges are collected row by row and applied only when the table ends.
    TableMerges merges;
    // Maps a grid column to the index, within merges, of the vertical merge last started there.
    QHash<int, int> vertical; // first grid column -> span of a vertical merge
};

// The widest table allowed, in grid columns.
constexpr int MaxColumns = 512;

} // namespace

// Reads one part's content into a document. The main body and each note
// are separate flows: entering a note keeps the body's place and state
// aside until the note ends.
class WordprocessingParser::Body
{
public:
    // m_cursor starts at the beginning of doc.
    Body(WordprocessingParser &parser, SandboxedTextDocument *doc, DocumentNotes *notes)
        : m_p(parser), m_doc(doc), m_notes(notes), m_cursor(doc)
    {
    }
    // `notesKind` unset: the main body (w:body); set: a notes part whose
    // w:footnote / w:endnote elements carry their ids.
    bool run(const QByteArray &xml, std::optional<DocumentNotes::Kind> notesKind, QString *error);

private:
    // Where text goes and what the open paragraph is.
    struct Flow {
        QTextCursor cursor;
        bool blockFresh = true;
        bool inParagraph = false;
        bool joinNext = false;
        bool continued = false;
        QString paraStyle, runStyle;
        ParaProps paraProps;
        RunProps runProps;
        QHash<QString, QTextList *> lists;
        // How many tables were open when the note began; tables above this count belong to the
        // note.
        size_t tables = 0;
        // The same count for text boxes.
        size_t boxes = 0;
    };
    // The paragraph a text box interrupts.
    struct BoxContext {
        bool inParagraph;
        QString paraStyle, runStyle;
        ParaProps paraProps;
        RunProps runProps;
    };
    enum class Break { None, Page, Column };

    bool startElement(QXmlStreamReader &r, QString *error);
    bool endElement(QXmlStreamReader &r, QString *error);
    // Whether the innermost open table belongs to the current flow.
    bool ownTable() const { return !m_tables.empty() && (m_flows.empty() || m_tables.size() > m_flows.back().tables); }
    QString currentHref() const;
    QTextCharFormat runFormat() const;
    void startParagraph();
    void startBlock();
    void insertText(QString text);
    void insertPicture();
    void finishParagraph();
    void endParagraph();
    void dropEmptyBlock();
    bool placeCell(QString *error);
    void enterNote(DocumentNotes::Kind kind, int number);
    void leaveNote();
    void enterTextBox();
    void leaveTextBox();

    WordprocessingParser &m_p;
    SandboxedTextDocument *m_doc;
    DocumentNotes *m_notes;

    QTextCursor m_cursor;
    // The current block is empty and unused, so the next startBlock fills it instead of inserting
    // another.
    bool m_blockFresh = true;
    bool m_inParagraph = false;
    // The paragraph mark was deleted (or the paragraph is a drop cap): the
    // next paragraph continues this one.
    bool m_joinNext = false;
    // This block continues a paragraph that a text box or break interrupted.
    bool m_continued = false;
    // A page or column break seen in a run, applied at the next text or at the end of the
    // paragraph.
    Break m_pendingBreak = Break::None;
    // The block being built must start on a new page.
    bool m_breakBefore = false;
    QString m_paraStyle, m_runStyle;
    ParaProps m_paraProps;
    // m_markRun holds the paragraph mark's run properties, read from the pPr.
    RunProps m_runProps, m_markRun;
    // Lists keyed by numId/level, so items of the same list and level share one QTextList.
    QHash<QString, QTextList *> m_lists;
    std::vector<TableContext> m_tables;
    std::vector<BoxContext> m_boxes;
    std::vector<Flow> m_flows;
    int m_noteDepth = 0;   // element depth of the note being read, 0 outside
    // Set on entering a note, so the leading spaces of its first text are dropped.
    bool m_trimNoteStart = false;

    // Targets of the open hyperlink, hlink and fldSimple elements, innermost last. An entry may be
    // empty, and an empty target gives no anchor.
    std::vector<QString> m_links;
    QString m_fieldInstr;
    int m_fieldState = 0; // 0 none, 1 collecting instruction, 2 result
    bool m_fieldIsLink = false;
    QString m_pictRef;
    bool m_pictIsSvg = false;   // m_pictRef names a drawing declared as SVG
    bool m_pictHasBlip = false; // the drawing holds a picture, named or not
    QString m_pictLink;         // the picture's outside address, which is never read
    // Picture size in points, taken from an extent in EMU or from a VML style.
    double m_pictW = 0, m_pictH = 0;
    // Element depth inside run(). Handlers that consume an element's end tag themselves lower it,
    // so it stays balanced.
    int m_depth = 0;
};

// A complex field's HYPERLINK instruction applies only while its result is being read, in state 2.
// Otherwise the innermost open link element applies, or none.
QString WordprocessingParser::Body::currentHref() const
{
    if (m_fieldIsLink && m_fieldState == 2 && !m_fieldInstr.isEmpty())
        return hyperlinkFromInstruction(m_fieldInstr);
    return m_links.empty() ? QString() : m_links.back();
}

// Layers run properties from least to most specific: the document defaults, the paragraph style
// (or the default paragraph style), the run's character style, then the run's own properties.
QTextCharFormat WordprocessingParser::Body::runFormat() const
{
    RunProps p = m_p.m_defaultRun;
    p.mergeFrom(m_p.styleRun(m_paraStyle.isEmpty() ? m_p.m_defaultParaStyle : m_paraStyle));
    p.mergeFrom(m_p.styleRun(m_runStyle));
    p.mergeFrom(m_runProps);
    return toCharFormat(p, currentHref());
}

// Reuses a fresh block instead of inserting another. Otherwise it inserts a block with empty
// formats, which finishParagraph fills in later.
void WordprocessingParser::Body::startBlock()
{
    if (!m_blockFresh)
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_blockFresh = false;
}

void WordprocessingParser::Body::startParagraph()
{
    // These are reset even when joining, so the joined paragraph's own pPr replaces the previous
    // one's when the block finishes.
    m_paraStyle.clear();
    m_paraProps = ParaProps();
    m_markRun = RunProps();
    if (m_joinNext && m_inParagraph) {
        // The previous paragraph's mark is gone: this one carries on in its block.
        m_joinNext = false;
        return;
    }
    m_joinNext = false;
    m_continued = false;
    startBlock();
    m_inParagraph = true;
}

void WordprocessingParser::Body::insertText(QString text)
{
    if (m_trimNoteStart) {
        // A note's text starts after its label, which brings its own space.
        while (!text.isEmpty() && text.front().isSpace())
            text.remove(0, 1);
        if (text.isEmpty())
            return;
        m_trimNoteStart = false;
    }
    if (!m_inParagraph) {
        startBlock();
        m_inParagraph = true;
    }
    if (m_pendingBreak != Break::None) {
        // A page or column break inside a paragraph: what follows is a
        // paragraph of its own (as in a word processor without columns).
        const Break kind = m_pendingBreak;
        m_pendingBreak = Break::None;
        // length() counts the block separator, so a value above 1 means the block holds text. A
        // break before any text only sets the page-break flag on the current block.
        if (m_cursor.block().length() > 1) {
            finishParagraph();
            startBlock();
            m_inParagraph = true;
            m_continued = true;
        }
        // A page break sets m_breakBefore and a column break clears it; finishParagraph applies it
        // to the new block.
        m_breakBefore = kind == Break::Page;
    }
    m_cursor.insertText(text, runFormat());
}

void WordprocessingParser::Body::insertPicture()
{
    // The picture fields are reset whatever happens below, so the next drawing starts clean.
    const bool hadBlip = std::exchange(m_pictHasBlip, false);
    const bool svg = std::exchange(m_pictIsSvg, false);
    const QString link = std::exchange(m_pictLink, QString());
    if (m_pictRef.isEmpty()) {
        // A picture held in no part of the document: linked from outside
        // it, or naming nothing.
        if (hadBlip) {
            // Recorded under the hook's name for the link, under the raw link when there is no
            // hook, or with an empty name when there is no link.
            const QString name = link.isEmpty() || !m_p.m_hooks.imageName ? link : m_p.m_hooks.imageName(link);
            LeftOutPictures::add(*m_doc, name);
        }
        return;
    }
    // ImageLoader is given the SVG MIME type for an svgBlip, and the picture's name otherwise.
    const QString pictureName = m_p.m_hooks.imageName ? m_p.m_hooks.imageName(m_pictRef) : m_pictRef;
    const QImage image = ImageLoader::fromData(m_p.m_hooks.imageData(m_pictRef),
                                               svg ? QStringLiteral("image/svg+xml") : pictureName);
    m_pictRef.clear();
    // A picture that fails to load is recorded in LeftOutPictures instead of being inserted.
    if (image.isNull()) {
        LeftOutPictures::add(*m_doc, pictureName);
        return;
    }
    if (!m_inParagraph) {
        startBlock();
        m_inParagraph = true;
    }
    // The counter lives on the parser, so image URLs stay distinct across the body and the notes
    // parts.
    const QString name = QStringLiteral("velmora-image:%1").arg(++m_p.m_images);
    m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // Points become pixels at 96 per inch: 72 pt by 36 pt becomes 96 by 48. Without both
    // dimensions the image keeps its natural size.
    if (m_pictW > 0 && m_pictH > 0) {
        f.setWidth(m_pictW * 4.0 / 3.0);
        f.setHeight(m_pictH * 4.0 / 3.0);
    }
    m_cursor.insertImage(f);
}

// Applies the paragraph's merged formatting to the current block and closes the paragraph. The
// style chain's pPr is overlaid by the paragraph's own, then heading level, page breaks, the
// block's character format and list membership are set.
void WordprocessingParser::Body::finishParagraph()
{
    const QString style = m_paraStyle.isEmpty() ? m_p.m_defaultParaStyle : m_paraStyle;
    ParaProps p = m_p.stylePara(style);
    p.mergeFrom(m_paraProps);
    QTextBlockFormat bf;
    bf.setAlignment(p.align.value_or(Qt::AlignLeft));
    bf.setLeftMargin(p.left.value_or(0));
    bf.setRightMargin(p.right.value_or(0));
    bf.setTextIndent(p.first.value_or(0));
    bf.setTopMargin(p.before.value_or(0));
    bf.setBottomMargin(p.after.value_or(0));
    if (const int h = m_p.headingLevel(style, p))
        bf.setHeadingLevel(h);
    // A continued block takes only a break that fell inside the paragraph, not the paragraph's
    // pageBreakBefore, which its first block already carries.
    if (m_continued ? m_breakBefore : (p.pageBreakBefore || m_breakBefore))
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (m_pendingBreak == Break::Page) // a break that ends the paragraph
        bf.setPageBreakPolicy(bf.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysAfter);
    m_pendingBreak = Break::None;
    m_breakBefore = false;
    // An empty paragraph still takes the size of its style.
    QTextCharFormat blockChar = runFormat();
    // The anchor is cleared so that the block's own format never carries a link.
    blockChar.setAnchor(false);
    m_cursor.setBlockFormat(bf);
    m_cursor.setBlockCharFormat(blockChar);
    const QString numId = p.numId.value_or(QString());
    // The rest of a split paragraph is not another list item.
    if (!m_continued && !numId.isEmpty() && numId != QLatin1String("0") && m_p.m_numToAbstract.contains(numId)) {
        // Levels are clamped to 0..8, and the key "3/1" means numId 3 at level 1. The first
        // paragraph with a key creates its QTextList and later ones join it, so numbering carries
        // on past paragraphs in between. A level with no definition gets a default ListLevel.
        const int level = std::clamp(p.level.value_or(0), 0, 8);
        const QString key = numId + QLatin1Char('/') + QString::number(level);
        if (QTextList *list = m_lists.value(key)) {
            list->add(m_cursor.block());
        } else {
            const ListLevel l = m_p.m_abstractLevels.value(m_p.m_numToAbstract.value(numId)).value(level);
            QTextListFormat lf;
            lf.setStyle(l.style);
            lf.setNumberPrefix(l.prefix);
            lf.setNumberSuffix(l.suffix);
            // The indent grows with the level: level 0 indents by 1, level 2 by 3.
            lf.setIndent(level + 1);
            m_lists.insert(key, m_cursor.createList(lf));
        }
    }
    m_inParagraph = false;
    m_continued = false;
}

// The end of a w:p element.
void WordprocessingParser::Body::endParagraph()
{
    if (!m_inParagraph)
        return;
    if (m_markRun.deleted || m_paraProps.dropCap) {
        // A deleted paragraph mark joins this paragraph to the next, as does
        // a drop cap to the paragraph it begins.
        m_joinNext = true;
        return;
    }
    // An empty continuation block, left after a text box ended the paragraph's text, is removed
    // instead of being finished.
    if (m_continued && m_cursor.block().length() <= 1 && m_pendingBreak == Break::None) {
        dropEmptyBlock();
        return;
    }
    finishParagraph();
}

// Drops the empty block left after a text box that ended its paragraph.
void WordprocessingParser::Body::dropEmptyBlock()
{
    // The block is deleted only when the previous block lies in the same frame. Across a frame
    // boundary, such as at the start of a table cell, it stays and is marked fresh for the next
    // paragraph.
    const QTextBlock previous = m_cursor.block().previous();
    if (previous.isValid() && QTextCursor(previous).currentFrame() == m_cursor.currentFrame()) {
        m_cursor.deletePreviousChar();
        m_blockFresh = false;
    } else {
        m_blockFresh = true; // the next paragraph takes it
    }
    m_inParagraph = false;
    m_continued = false;
}

// Places the pending cell. It is called at the first child of a tc that is not tcPr, or at the
// tc's end. It opens the row on its first cell, creating the table with gridCols columns (at least
// 1) on the first row. It widens the table when a cell runs past its columns, records merges, and
// moves the cursor into the cell.
bool WordprocessingParser::Body::placeCell(QString *error)
{
    TableContext &tc = m_tables.back();
    tc.cellPending = false;
    m_p.m_cells.write();
    if (!tc.rowOpen) {
        const int columns = tc.table ? tc.table->columns() : std::clamp(tc.gridCols, 1, MaxColumns);
        // Each new row is charged its column count against m_cells; a refusal ends the read with
        // m_cells' reason.
        if (!m_p.m_cells.place(columns)) {
            *error = m_p.m_cells.why();
            return false;
        }
        if (!tc.table) {
            // An open paragraph before the table is finished first, so it keeps its own
            // formatting.
            if (m_inParagraph)
                finishParagraph();
            tc.table = insertBorderedTable(m_cursor, 1, columns);
            tc.row = 0;
        } else {
            tc.table->appendRows(1);
            ++tc.row;
        }
        tc.rowOpen = true;
    }
    const int col = tc.col;
    const int span = tc.cell.span;
    // For example, a cell at column 510 with span 4 reaches 514 and ends the read.
    if (col + span > MaxColumns) {
        *error = QStringLiteral("the document's table is too wide");
        return false;
    }
    // Nothing is merged until the table is complete, so growing it is safe.
    if (col + span > tc.table->columns()) {
        // Widening charges the new columns times the existing rows: 2 more columns on 5 rows cost
        // 10.
        if (!m_p.m_cells.place(qint64(col + span - tc.table->columns()) * tc.table->rows())) {
            *error = m_p.m_cells.why();
            return false;
        }
        tc.table->appendColumns(col + span - tc.table->columns());
    }
    const auto open = tc.vertical.constFind(col);
    // A continuing vertical merge grows the merge open at this column only if that merge has the
    // same span and ended on the row just above. Otherwise a restart or continue starts a new
    // one-row merge, and so does a horizontal span on its own.
    if (tc.cell.vmerge == VMerge::Continue && open != tc.vertical.constEnd()
        && tc.merges.columns(*open) == span && tc.merges.lastRow(*open) == tc.row - 1) {
        tc.merges.growDown(*open);
    } else if (tc.cell.vmerge != VMerge::None || span > 1) {
        const int index = tc.merges.add(tc.row, col, 1, span);
        if (tc.cell.vmerge != VMerge::None)
            tc.vertical.insert(col, index);
    }
    // The cell goes at the tracked grid column, so columns skipped by gridBefore stay empty.
    m_cursor = tc.table->cellAt(tc.row, col).firstCursorPosition();
    tc.col = col + span;
    // A new cell's first block is empty, so its first paragraph uses it.
    m_blockFresh = true;
    m_inParagraph = false;
    m_joinNext = false;
    m_continued = false;
    return true;
}

void WordprocessingParser::Body::enterNote(DocumentNotes::Kind kind, int number)
{
    // Saves the body's flow on m_flows, together with how many tables and boxes are open. The
    // cursor then moves to the note's place in m_notes, and the note is read with a fresh list
    // table.
    m_flows.push_back({m_cursor, m_blockFresh, m_inParagraph, m_joinNext, m_continued, m_paraStyle, m_runStyle,
                       m_paraProps, m_runProps, m_lists, m_tables.size(), m_boxes.size()});
    m_cursor = m_notes->begin(kind, number);
    m_blockFresh = true; // the label's block is the note's first paragraph
    m_inParagraph = false;
    m_joinNext = m_continued = false;
    m_lists.clear();
    m_trimNoteStart = true;
}

void WordprocessingParser::Body::leaveNote()
{
    if (m_inParagraph)
        finishParagraph();
    // Tables or boxes the note left open are dropped, and the body resumes exactly where the
    // reference was.
    Flow f = std::move(m_flows.back());
    m_flows.pop_back();
    m_tables.resize(std::min(m_tables.size(), f.tables));
    m_boxes.resize(std::min(m_boxes.size(), f.boxes));
    m_cursor = f.cursor;
    m_blockFresh = f.blockFresh;
    m_inParagraph = f.inParagraph;
    m_joinNext = f.joinNext;
    m_continued = f.continued;
    m_paraStyle = f.paraStyle;
    m_runStyle = f.runStyle;
    m_paraProps = f.paraProps;
    m_runProps = f.runProps;
    m_lists = f.lists;
    m_trimNoteStart = false;
}

// A text box is read where it is anchored: the paragraph so far ends, the
// box's paragraphs follow, and the rest of the paragraph comes after them.
void WordprocessingParser::Body::enterTextBox()
{
    // The interrupted paragraph's styles and properties are saved, so its remainder can be
    // formatted after the box.
    m_boxes.push_back({m_inParagraph, m_paraStyle, m_runStyle, m_paraProps, m_runProps});
    if (m_inParagraph) {
        if (m_cursor.block().length() > 1) {
            finishParagraph();
        } else {
            m_blockFresh = true; // nothing yet: the box's first paragraph takes the block
            m_inParagraph = false;
        }
    }
    m_joinNext = false;
}

void WordprocessingParser::Body::leaveTextBox()
{
    if (m_inParagraph)
        finishParagraph();
    const BoxContext box = std::move(m_boxes.back());
    m_boxes.pop_back();
    m_paraStyle = box.paraStyle;
    m_runStyle = box.runStyle;
    m_paraProps = box.paraProps;
    m_runProps = box.runProps;
    m_joinNext = false;
    // If a paragraph was open, a new block carries it on. The block is marked continued so it
    // never becomes a new list item, and it is dropped at the paragraph's end if it stays empty.
    if (box.inParagraph) {
        startBlock();
        m_inParagraph = true;
        m_continued = true;
    }
}

// Handles one start tag inside active content. Handlers that read their element to its end,
// through readParaProps, readRunProps, readElementText or skipCurrentElement, lower m_depth by
// one, because run() counted the start tag but will never see the end tag.
bool WordprocessingParser::Body::startElement(QXmlStreamReader &r, QString *error)
{
    const auto n = r.name();
    // Any child of a tc other than tcPr places the pending cell, so the cell's properties are
    // known before content goes in.
    if (ownTable() && m_tables.back().cellPending && n != QLatin1String("tcPr")) {
        if (!placeCell(error))
            return false;
    }
    if (n == QLatin1String("p")) {
        startParagraph();
    } else if (n == QLatin1String("pPr")) {
        m_p.readParaProps(r, &m_paraProps, &m_markRun, &m_paraStyle);
        --m_depth;
    } else if (n == QLatin1String("r")) {
        m_runProps = RunProps();
        m_runStyle.clear();
    } else if (n == QLatin1String("rPr")) {
        RunProps props;
        QString style;
        m_p.readRunProps(r, &props, &style);
        --m_depth;
        m_runProps = props;
        m_runStyle = style;
    } else if (n == QLatin1String("t")) {
        const QString text = r.readElementText();
        --m_depth;
        // Text read during a field's instruction stage is never shown; result text and ordinary
        // text are.
        if (m_fieldState != 1)
            insertText(text);
    } else if (n == QLatin1String("instrText")) {
        const QString text = r.readElementText();
        --m_depth;
        if (m_fieldState == 1)
            m_fieldInstr += text;
    } else if (n == QLatin1String("delText") || n == QLatin1String("del") || n == QLatin1String("moveFrom")
               || n == QLatin1String("Fallback") || n == QLatin1String("sectPr") || n == QLatin1String("tblPr")
               || n == QLatin1String("tblGridChange") || n == QLatin1String("commentReference")
               || n == QLatin1String("binData")) {
        // Tracked deletions and text moved away are gone once the changes
        // are accepted; the fallback repeats its alternative content.
        r.skipCurrentElement();
        --m_depth;
    } else if (n == QLatin1String("footnoteReference") || n == QLatin1String("endnoteReference")) {
        // Note references are numbered only outside a note; a reference inside a note is ignored.
        if (m_notes && m_noteDepth == 0) {
            if (!m_inParagraph) {
                startBlock();
                m_inParagraph = true;
            }
            const auto kind = n == QLatin1String("footnoteReference") ? DocumentNotes::Kind::Footnote
                                                                       : DocumentNotes::Kind::Endnote;
            m_notes->addReference(m_cursor, runFormat(), kind, attr(r, QLatin1String("id")));
        }
    } else if (n == QLatin1String("footnote") || n == QLatin1String("endnote")) {
        // A note written where it is referenced (Word 2003 XML).
        if (!m_notes || m_noteDepth != 0) {
            r.skipCurrentElement();
            --m_depth;
            return true;
        }
        if (!m_inParagraph) {
            startBlock();
            m_inParagraph = true;
        }
        const auto kind = n == QLatin1String("footnote") ? DocumentNotes::Kind::Footnote : DocumentNotes::Kind::Endnote;
        const int number = m_notes->addReference(m_cursor, runFormat(), kind);
        // When addReference gives 0, the note's content is skipped.
        if (number == 0) {
            r.skipCurrentElement();
            --m_depth;
            return true;
        }
        enterNote(kind, number);
        // Records the note's depth so run() can tell which end tag closes it.
        m_noteDepth = m_depth;
    } else if (n == QLatin1String("txbxContent")) {
        enterTextBox();
    } else if (n == QLatin1String("tab") && m_inParagraph) {
        insertText(QStringLiteral("\t"));
    } else if (n == QLatin1String("br") || n == QLatin1String("cr")) {
        const QString type = attr(r, QLatin1String("type"));
        if (type == QLatin1String("page"))
            m_pendingBreak = Break::Page;
        else if (type == QLatin1String("column"))
            m_pendingBreak = Break::Column;
        else
            insertText(QString(QChar::LineSeparator));
    } else if (n == QLatin1String("noBreakHyphen")) {
        insertText(QString(QChar(0x2011)));
    } else if (n == QLatin1String("sym")) {
        bool ok = false;
        const uint code = attr(r, QLatin1String("char")).toUInt(&ok, 16);
        // Codes at or above F000 are shifted down by F000, so F0E0 gives E0. A code of 0, or one
        // at or above 0x10000, is ignored.
        if (ok && code > 0 && code < 0x10000)
            insertText(QString(QChar(ushort(code >= 0xF000 ? code - 0xF000 : code))));
    } else if (n == QLatin1String("hyperlink")) {
        QString target;
        const QString id = attr(r, QLatin1String("id"));
        // A relationship id is resolved through the linkTarget hook, and an anchor alone becomes a
        // #fragment. A link with neither is pushed with an empty target, so the pop at its end tag
        // stays paired.
        if (!id.isEmpty())
            target = m_p.m_hooks.linkTarget(id);
        if (target.isEmpty() && hasAttr(r, QLatin1String("anchor")))
            target = QLatin1Char('#') + attr(r, QLatin1String("anchor"));
        m_links.push_back(target);
    } else if (n == QLatin1String("hlink")) {
        QString target = attr(r, QLatin1String("dest"));
        if (target.isEmpty() && hasAttr(r, QLatin1String("bookmark")))
            target = QLatin1Char('#') + attr(r, QLatin1String("bookmark"));
        m_links.push_back(target);
    } else if (n == QLatin1String("fldSimple")) {
        m_links.push_back(hyperlinkFromInstruction(attr(r, QLatin1String("instr"))));
    } else if (n == QLatin1String("fldChar")) {
        const QString type = attr(r, QLatin1String("fldCharType"));
        // The begin, separate and end markers move the field through states 1, 2 and 0.
        if (type == QLatin1String("begin")) {
            m_fieldState = 1;
            m_fieldInstr.clear();
            m_fieldIsLink = false;
        } else if (type == QLatin1String("separate")) {
            m_fieldState = 2;
            m_fieldIsLink = m_fieldInstr.contains(QLatin1String("HYPERLINK"));
        } else if (type == QLatin1String("end")) {
            m_fieldState = 0;
            m_fieldIsLink = false;
            m_fieldInstr.clear();
        }
    } else if (n == QLatin1String("drawing") || n == QLatin1String("pict")) {
        m_pictRef.clear();
        m_pictLink.clear();
        m_pictIsSvg = m_pictHasBlip = false;
        m_pictW = m_pictH = 0;
    } else if (n == QLatin1String("extent")) {
        // There are 12700 EMU to the point, so cx=914400 gives 72 pt.
        m_pictW = attr(r, QLatin1String("cx")).toDouble() / 12700.0;
        m_pictH = attr(r, QLatin1String("cy")).toDouble() / 12700.0;
    } else if (n == QLatin1String("blip")) {
        m_pictRef = attr(r, QLatin1String("embed"));
        m_pictLink = attr(r, QLatin1String("link"));
        m_pictIsSvg = false;
        m_pictHasBlip = true;
    } else if (n == QLatin1String("svgBlip")) {
        // The drawing of an extension of the picture: the one picture there
        // is when the blip names no bitmap (as pandoc writes an SVG), else
        // the bitmap beside it is kept.
        if (m_pictRef.isEmpty()) {
            m_pictRef = attr(r, QLatin1String("embed"));
            m_pictIsSvg = !m_pictRef.isEmpty();
        }
    } else if (n == QLatin1String("shape")) {
        const QString style = attr(r, QLatin1String("style"));
        m_pictW = cssPoints(style, QStringLiteral("width"));
        m_pictH = cssPoints(style, QStringLiteral("height"));
    } else if (n == QLatin1String("imagedata")) {
        QString ref = attr(r, QLatin1String("id"));
        if (ref.isEmpty())
            ref = attr(r, QLatin1String("src"));
        m_pictRef = ref;
    } else if (n == QLatin1String("tbl")) {
        // The open paragraph is closed before the table, and any pending join is cancelled.
        if (m_inParagraph)
            finishParagraph();
        m_joinNext = false;
        m_tables.push_back(TableContext());
    } else if (n == QLatin1String("gridCol") && ownTable()) {
        ++m_tables.back().gridCols;
    } else if (n == QLatin1String("tr") && ownTable()) {
        TableContext &tc = m_tables.back();
        tc.rowOpen = false;
        tc.col = 0;
    } else if (n == QLatin1String("trPr") && ownTable()) {
        const RowProps row = readRowProps(r);
        --m_depth;
        // readRowProps consumed the trPr end tag. Skipping from there also consumes the tr end, so
        // depth drops twice and endElement never sees that tr.
        if (row.deleted) {
            // A tracked deletion of the whole row: skip the rest of it.
            r.skipCurrentElement();
            --m_depth;
        } else {
            // The row's cells start after gridBefore empty columns.
            m_tables.back().col = row.gridBefore;
        }
    } else if (n == QLatin1String("tc") && ownTable()) {
        TableContext &tc = m_tables.back();
        tc.cellPending = true;
        tc.cell = CellProps();
    } else if (n == QLatin1String("tcPr") && ownTable()) {
        m_tables.back().cell = readCellProps(r);
        --m_depth;
    }
    return true;
}

bool WordprocessingParser::Body::endElement(QXmlStreamReader &r, QString *error)
{
    const auto n = r.name();
    if (n == QLatin1String("p")) {
        endParagraph();
    } else if (n == QLatin1String("r")) {
        m_runProps = RunProps();
        m_runStyle.clear();
    } else if (n == QLatin1String("hyperlink") || n == QLatin1String("hlink") || n == QLatin1String("fldSimple")) {
        if (!m_links.empty())
            m_links.pop_back();
    } else if (n == QLatin1String("drawing") || n == QLatin1String("pict")) {
        insertPicture();
    } else if (n == QLatin1String("txbxContent")) {
        // Only a box opened in the current flow is closed, so a txbxContent end inside a note
        // cannot pop a box of the body.
        if (!m_boxes.empty() && (m_flows.empty() || m_boxes.size() > m_flows.back().boxes))
            leaveTextBox();
    } else if (n == QLatin1String("tc") && ownTable()) {
        // A tc with no children still gets its cell placed.
        if (m_tables.back().cellPending && !placeCell(error)) // a cell without paragraphs
            return false;
        if (m_inParagraph)
            finishParagraph();
        m_joinNext = false;
    } else if (n == QLatin1String("tbl") && ownTable()) {
        // Merges are applied only now that every row exists; the cursor then moves to the block
        // after the table.
        TableContext tc = std::move(m_tables.back());
        m_tables.pop_back();
        if (tc.table) {
            tc.merges.apply(tc.table);
            m_cursor = tc.table->lastCursorPosition();
            m_cursor.movePosition(QTextCursor::NextBlock);
            m_blockFresh = true;
            m_inParagraph = false;
        }
    }
    return true;
}

// Streams xml, reading nothing until content starts. For the main part that is w:body. For a notes
// part it is each referenced footnote or endnote, and active stays true only inside one note. Each
// start tag first checks for a stop request and the depth limit.
bool WordprocessingParser::Body::run(const QByteArray &xml, std::optional<DocumentNotes::Kind> notesKind,
                                     QString *error)
{
    QXmlStreamReader r(xml);
    bool active = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (m_doc->stopRequested()) {
                *error = SandboxedTextDocument::stoppedMessage();
                return false;
            }
            if (++m_depth > MaxDepth) {
                *error = QStringLiteral("the document is nested too deeply");
                return false;
            }
            if (!active) {
                const auto n = r.name();
                if (!notesKind) {
                    active = n == QLatin1String("body");
                } else if (m_notes && (n == QLatin1String("footnote") || n == QLatin1String("endnote"))) {
                    // Separators and notes nobody refers to are left out.
                    const int number = m_notes->numberFor(*notesKind, attr(r, QLatin1String("id")));
                    if (number == 0) {
                        r.skipCurrentElement();
                        --m_depth;
                        continue;
                    }
                    enterNote(*notesKind, number);
                    m_noteDepth = m_depth;
                    active = true;
                }
                continue;
            }
            if (!startElement(r, error))
                return false;
        } else if (t == QXmlStreamReader::EndElement) {
            if (active) {
                if (!endElement(r, error))
                    return false;
                const auto n = r.name();
                if (m_noteDepth == m_depth && (n == QLatin1String("footnote") || n == QLatin1String("endnote"))) {
                    leaveNote();
                    m_noteDepth = 0;
                    // After a note inside the body, reading resumes in the body; in a notes part
                    // it waits for the next note.
                    active = !notesKind.has_value();
                } else if (!notesKind && n == QLatin1String("body")) {
                    if (m_inParagraph)
                        finishParagraph();
                    active = false;
                }
            }
            // The decrement comes after endElement, so m_noteDepth is compared with the closing
            // element's own depth.
            --m_depth;
        }
    }
    if (r.hasError()) {
        *error = QStringLiteral("the document's XML is damaged (%1)").arg(r.errorString());
        return false;
    }
    return true;
}

// Each call uses a fresh Body, so flow state never carries between parts, while the styles,
// numbering, image counter and m_cells on this parser do.
bool WordprocessingParser::parseBody(const QByteArray &xml, SandboxedTextDocument *doc, DocumentNotes *notes,
                                     QString *error)
{
    Body body(*this, doc, notes);
    return body.run(xml, std::nullopt, error);
}

bool WordprocessingParser::parseNotes(const QByteArray &xml, DocumentNotes::Kind kind, SandboxedTextDocument *doc,
                                      DocumentNotes *notes, QString *error)
{
    Body body(*this, doc, notes);
    return body.run(xml, kind, error);
}
