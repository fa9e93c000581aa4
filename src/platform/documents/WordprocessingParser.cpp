#include "WordprocessingParser.h"

#include "platform/images/ImageLoader.h"
#include "SandboxedTextDocument.h"
#include "StyleInheritance.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace {

constexpr int MaxDepth = 1000;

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
    const QString v = attr(r, QLatin1String("val"));
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off")
             || v == QLatin1String("none"));
}

QColor hexColor(const QString &v)
{
    if (v.size() != 6 || v == QLatin1String("auto"))
        return {};
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    return ok ? QColor::fromRgb(rgb) : QColor();
}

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
    return v.toDouble() / 20.0;
}

QTextListFormat::Style listStyleFor(const QString &fmt)
{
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
    pageBreakBefore = pageBreakBefore || o.pageBreakBefore;
}

WordprocessingParser::WordprocessingParser(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

void WordprocessingParser::readRunProps(QXmlStreamReader &r, RunProps *p, QString *styleId)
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
        if (n == QLatin1String("rStyle") && styleId) *styleId = attr(r, QLatin1String("val"));
        else if (n == QLatin1String("b")) p->bold = toggle(r);
        else if (n == QLatin1String("i")) p->italic = toggle(r);
        else if (n == QLatin1String("u")) p->underline = toggle(r);
        else if (n == QLatin1String("strike") || n == QLatin1String("dstrike")) p->strike = toggle(r);
        else if (n == QLatin1String("sz")) {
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
            QString f = attr(r, QLatin1String("ascii"));
            if (f.isEmpty())
                f = attr(r, QLatin1String("hAnsi"));
            if (!f.isEmpty())
                p->font = f;
        } else if (n == QLatin1String("vertAlign")) {
            const QString v = attr(r, QLatin1String("val"));
            p->superSub = v == QLatin1String("superscript") ? 1 : v == QLatin1String("subscript") ? -1 : 0;
        }
    }
}

void WordprocessingParser::readParaProps(QXmlStreamReader &r, ParaProps *p, RunProps *markRun, QString *styleId)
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
            if (v == QLatin1String("center")) p->align = Qt::AlignHCenter;
            else if (v == QLatin1String("right") || v == QLatin1String("end")) p->align = Qt::AlignRight;
            else if (v == QLatin1String("both") || v == QLatin1String("distribute")) p->align = Qt::AlignJustify;
            else p->align = Qt::AlignLeft;
        } else if (n == QLatin1String("ind")) {
            QString left = attr(r, QLatin1String("left"));
            if (left.isEmpty())
                left = attr(r, QLatin1String("start"));
            if (!left.isEmpty()) p->left = twips(left);
            QString right = attr(r, QLatin1String("right"));
            if (right.isEmpty())
                right = attr(r, QLatin1String("end"));
            if (!right.isEmpty()) p->right = twips(right);
            if (hasAttr(r, QLatin1String("firstLine"))) p->first = twips(attr(r, QLatin1String("firstLine")));
            if (hasAttr(r, QLatin1String("hanging"))) p->first = -twips(attr(r, QLatin1String("hanging")));
        } else if (n == QLatin1String("spacing")) {
            if (hasAttr(r, QLatin1String("before"))) p->before = twips(attr(r, QLatin1String("before")));
            if (hasAttr(r, QLatin1String("after"))) p->after = twips(attr(r, QLatin1String("after")));
        } else if (n == QLatin1String("outlineLvl")) {
            p->outline = attr(r, QLatin1String("val")).toInt();
        } else if (n == QLatin1String("numId") || n == QLatin1String("ilfo")) {
            p->numId = attr(r, QLatin1String("val"));
        } else if (n == QLatin1String("ilvl")) {
            p->level = attr(r, QLatin1String("val")).toInt();
        } else if (n == QLatin1String("pageBreakBefore")) {
            p->pageBreakBefore = toggle(r);
        } else if (n == QLatin1String("pStyle") && styleId) {
            *styleId = attr(r, QLatin1String("val"));
        }
    }
}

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
            readParaProps(r, &m_styles[currentId].para, &m_styles[currentId].run);
        } else if (n == QLatin1String("body")) {
            break;
        }
    }
}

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
            m_abstractLevels[abstractId].insert(level, listStyleFor(attr(r, QLatin1String("val"))));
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

WordprocessingParser::RunProps WordprocessingParser::styleRun(const QString &id) const
{
    RunProps props;
    for (const Style *s : StyleInheritance::chain(m_styles, id, &Style::basedOn))
        props.mergeFrom(s->run);
    return props;
}

WordprocessingParser::ParaProps WordprocessingParser::stylePara(const QString &id) const
{
    ParaProps props;
    for (const Style *s : StyleInheritance::chain(m_styles, id, &Style::basedOn))
        props.mergeFrom(s->para);
    return props;
}

int WordprocessingParser::headingLevel(const QString &styleId, const ParaProps &props) const
{
    if (props.outline && *props.outline >= 0 && *props.outline < 6)
        return *props.outline + 1;
    // "heading 1" by name or id, on the style or one it is based on; names
    // converted from OpenDocument spell spaces as "_20_".
    static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-6])$"));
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

struct TableContext {
    QTextTable *table = nullptr;
    int gridCols = 0;
    int row = -1;
    int col = 0;
};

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

QString hyperlinkFromInstruction(const QString &instr)
{
    static const QRegularExpression re(QStringLiteral("HYPERLINK\\s+(?:\\\\l\\s+)?\"([^\"]*)\""));
    const auto m = re.match(instr);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

bool WordprocessingParser::parseBody(const QByteArray &xml, SandboxedTextDocument *doc, QString *error)
{
    QXmlStreamReader r(xml);
    QTextCursor cursor(doc);
    bool blockFresh = true;
    std::vector<TableContext> tables;
    QHash<QString, QTextList *> lists;

    QString paraStyle;
    ParaProps paraProps;
    RunProps runProps;
    QString runStyle;
    std::vector<QString> links;
    QString fieldInstr;
    int fieldState = 0; // 0 none, 1 collecting instruction, 2 result
    bool fieldIsLink = false;
    bool inBody = false;
    int depth = 0;
    int images = 0;
    // Picture being collected.
    QString pictRef;
    double pictW = 0, pictH = 0;
    bool inParagraph = false;

    auto currentHref = [&]() {
        if (fieldIsLink && fieldState == 2 && !fieldInstr.isEmpty())
            return hyperlinkFromInstruction(fieldInstr);
        return links.empty() ? QString() : links.back();
    };
    auto runFormat = [&]() {
        RunProps p = m_defaultRun;
        p.mergeFrom(styleRun(paraStyle.isEmpty() ? m_defaultParaStyle : paraStyle));
        p.mergeFrom(styleRun(runStyle));
        p.mergeFrom(runProps);
        return toCharFormat(p, currentHref());
    };
    auto startBlock = [&]() {
        if (!blockFresh)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        blockFresh = false;
    };
    auto insertText = [&](const QString &text) {
        if (!inParagraph) {
            startBlock();
            inParagraph = true;
        }
        cursor.insertText(text, runFormat());
    };
    auto insertPicture = [&]() {
        if (pictRef.isEmpty())
            return;
        const QImage image = ImageLoader::fromData(m_hooks.imageData(pictRef));
        pictRef.clear();
        if (image.isNull())
            return;
        if (!inParagraph) {
            startBlock();
            inParagraph = true;
        }
        const QString name = QStringLiteral("velmora-image:%1").arg(++images);
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        if (pictW > 0 && pictH > 0) {
            f.setWidth(pictW * 4.0 / 3.0);
            f.setHeight(pictH * 4.0 / 3.0);
        }
        cursor.insertImage(f);
    };
    auto finishParagraph = [&]() {
        const QString style = paraStyle.isEmpty() ? m_defaultParaStyle : paraStyle;
        ParaProps p = stylePara(style);
        p.mergeFrom(paraProps);
        QTextBlockFormat bf;
        bf.setAlignment(p.align.value_or(Qt::AlignLeft));
        bf.setLeftMargin(p.left.value_or(0));
        bf.setRightMargin(p.right.value_or(0));
        bf.setTextIndent(p.first.value_or(0));
        bf.setTopMargin(p.before.value_or(0));
        bf.setBottomMargin(p.after.value_or(0));
        if (const int h = headingLevel(style, p))
            bf.setHeadingLevel(h);
        if (p.pageBreakBefore)
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        // An empty paragraph still takes the size of its style.
        QTextCharFormat blockChar = runFormat();
        blockChar.setAnchor(false);
        cursor.setBlockFormat(bf);
        cursor.setBlockCharFormat(blockChar);
        const QString numId = p.numId.value_or(QString());
        if (!numId.isEmpty() && numId != QLatin1String("0") && m_numToAbstract.contains(numId)) {
            const int level = std::clamp(p.level.value_or(0), 0, 8);
            const QString key = numId + QLatin1Char('/') + QString::number(level);
            if (QTextList *list = lists.value(key)) {
                list->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(m_abstractLevels.value(m_numToAbstract.value(numId)).value(level, QTextListFormat::ListDisc));
                lf.setIndent(level + 1);
                lists.insert(key, cursor.createList(lf));
            }
        }
        inParagraph = false;
    };

    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth > MaxDepth) {
                *error = QStringLiteral("the document is nested too deeply");
                return false;
            }
            const auto n = r.name();
            if (!inBody) {
                if (n == QLatin1String("body"))
                    inBody = true;
                continue;
            }
            if (n == QLatin1String("p")) {
                startBlock();
                inParagraph = true;
                paraStyle.clear();
                paraProps = ParaProps();
            } else if (n == QLatin1String("pPr")) {
                readParaProps(r, &paraProps, nullptr, &paraStyle);
                --depth;
            } else if (n == QLatin1String("r")) {
                runProps = RunProps();
                runStyle.clear();
            } else if (n == QLatin1String("rPr")) {
                RunProps props;
                QString style;
                readRunProps(r, &props, &style);
                --depth;
                runProps = props;
                runStyle = style;
            } else if (n == QLatin1String("t")) {
                const QString text = r.readElementText();
                --depth;
                if (fieldState != 1)
                    insertText(text);
            } else if (n == QLatin1String("instrText")) {
                const QString text = r.readElementText();
                --depth;
                if (fieldState == 1)
                    fieldInstr += text;
            } else if (n == QLatin1String("delText") || n == QLatin1String("Fallback")
                       || n == QLatin1String("sectPr") || n == QLatin1String("footnoteReference")
                       || n == QLatin1String("endnoteReference") || n == QLatin1String("txbxContent")
                       || n == QLatin1String("tblPr") || n == QLatin1String("trPr")
                       || n == QLatin1String("commentReference") || n == QLatin1String("del")) {
                r.skipCurrentElement();
                --depth;
            } else if (n == QLatin1String("tab") && inParagraph) {
                insertText(QStringLiteral("\t"));
            } else if (n == QLatin1String("br") || n == QLatin1String("cr")) {
                if (attr(r, QLatin1String("type")) == QLatin1String("page")) {
                    QTextBlockFormat bf = cursor.blockFormat();
                    bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
                    cursor.setBlockFormat(bf);
                } else {
                    insertText(QString(QChar::LineSeparator));
                }
            } else if (n == QLatin1String("noBreakHyphen")) {
                insertText(QString(QChar(0x2011)));
            } else if (n == QLatin1String("sym")) {
                bool ok = false;
                const uint code = attr(r, QLatin1String("char")).toUInt(&ok, 16);
                if (ok && code > 0 && code < 0x10000)
                    insertText(QString(QChar(ushort(code >= 0xF000 ? code - 0xF000 : code))));
            } else if (n == QLatin1String("hyperlink")) {
                QString target;
                const QString id = attr(r, QLatin1String("id"));
                if (!id.isEmpty())
                    target = m_hooks.linkTarget(id);
                if (target.isEmpty() && hasAttr(r, QLatin1String("anchor")))
                    target = QLatin1Char('#') + attr(r, QLatin1String("anchor"));
                links.push_back(target);
            } else if (n == QLatin1String("hlink")) {
                QString target = attr(r, QLatin1String("dest"));
                if (target.isEmpty() && hasAttr(r, QLatin1String("bookmark")))
                    target = QLatin1Char('#') + attr(r, QLatin1String("bookmark"));
                links.push_back(target);
            } else if (n == QLatin1String("fldSimple")) {
                links.push_back(hyperlinkFromInstruction(attr(r, QLatin1String("instr"))));
            } else if (n == QLatin1String("fldChar")) {
                const QString type = attr(r, QLatin1String("fldCharType"));
                if (type == QLatin1String("begin")) {
                    fieldState = 1;
                    fieldInstr.clear();
                    fieldIsLink = false;
                } else if (type == QLatin1String("separate")) {
                    fieldState = 2;
                    fieldIsLink = fieldInstr.contains(QLatin1String("HYPERLINK"));
                } else if (type == QLatin1String("end")) {
                    fieldState = 0;
                    fieldIsLink = false;
                    fieldInstr.clear();
                }
            } else if (n == QLatin1String("drawing") || n == QLatin1String("pict")) {
                pictRef.clear();
                pictW = pictH = 0;
            } else if (n == QLatin1String("extent")) {
                pictW = attr(r, QLatin1String("cx")).toDouble() / 12700.0;
                pictH = attr(r, QLatin1String("cy")).toDouble() / 12700.0;
            } else if (n == QLatin1String("blip")) {
                pictRef = attr(r, QLatin1String("embed"));
            } else if (n == QLatin1String("shape")) {
                const QString style = attr(r, QLatin1String("style"));
                pictW = cssPoints(style, QStringLiteral("width"));
                pictH = cssPoints(style, QStringLiteral("height"));
            } else if (n == QLatin1String("imagedata")) {
                QString ref = attr(r, QLatin1String("id"));
                if (ref.isEmpty())
                    ref = attr(r, QLatin1String("src"));
                pictRef = ref;
            } else if (n == QLatin1String("binData")) {
                r.skipCurrentElement();
                --depth;
            } else if (n == QLatin1String("tbl")) {
                if (inParagraph)
                    finishParagraph();
                tables.push_back(TableContext());
            } else if (n == QLatin1String("gridCol") && !tables.empty()) {
                ++tables.back().gridCols;
            } else if (n == QLatin1String("tr") && !tables.empty()) {
                TableContext &tc = tables.back();
                if (tc.table) {
                    tc.table->appendRows(1);
                }
                ++tc.row;
                tc.col = -1;
            } else if (n == QLatin1String("tc") && !tables.empty()) {
                TableContext &tc = tables.back();
                // Read the cell's span first (tcPr is the cell's first child).
                int span = 1;
                if (r.readNextStartElement()) {
                    ++depth;
                    if (r.name() == QLatin1String("tcPr")) {
                        int cdepth = 1;
                        while (cdepth > 0 && !r.atEnd()) {
                            const auto tt = r.readNext();
                            if (tt == QXmlStreamReader::EndElement) { --cdepth; continue; }
                            if (tt != QXmlStreamReader::StartElement) continue;
                            ++cdepth;
                            if (r.name() == QLatin1String("gridSpan"))
                                span = std::clamp(attr(r, QLatin1String("val")).toInt(), 1, 64);
                        }
                        --depth;
                    }
                } else {
                    --depth; // an empty cell: its end element has been read
                }
                if (!tc.table) {
                    if (tc.row < 0)
                        tc.row = 0;
                    if (!blockFresh && inParagraph)
                        finishParagraph();
                    tc.table = cursor.insertTable(1, std::clamp(tc.gridCols, 1, 256));
                    QTextTableFormat tf = tc.table->format();
                    tf.setBorder(1);
                    tf.setCellPadding(3);
                    tf.setCellSpacing(0);
                    tf.setBorderCollapse(true);
                    tc.table->setFormat(tf);
                    tc.row = 0;
                }
                tc.col += 1;
                const int needed = tc.col + span;
                if (needed > tc.table->columns()) {
                    if (needed > 512) {
                        *error = QStringLiteral("the document's table is too wide");
                        return false;
                    }
                    tc.table->appendColumns(needed - tc.table->columns());
                }
                if (span > 1)
                    tc.table->mergeCells(tc.row, tc.col, 1, span);
                cursor = tc.table->cellAt(tc.row, tc.col).firstCursorPosition();
                tc.col += span - 1;
                blockFresh = true;
                inParagraph = false;
                // The element we peeked at may have been a paragraph: handle it.
                if (r.isStartElement() && r.name() == QLatin1String("p")) {
                    startBlock();
                    inParagraph = true;
                    paraStyle.clear();
                    paraProps = ParaProps();
                } else if (r.isStartElement() && r.name() == QLatin1String("tbl")) {
                    tables.push_back(TableContext());
                }
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (!inBody)
                continue;
            const auto n = r.name();
            if (n == QLatin1String("p")) {
                finishParagraph();
            } else if (n == QLatin1String("body")) {
                inBody = false;
            } else if (n == QLatin1String("r")) {
                runProps = RunProps();
                runStyle.clear();
            } else if (n == QLatin1String("hyperlink") || n == QLatin1String("hlink") || n == QLatin1String("fldSimple")) {
                if (!links.empty())
                    links.pop_back();
            } else if (n == QLatin1String("drawing") || n == QLatin1String("pict")) {
                insertPicture();
            } else if (n == QLatin1String("tbl") && !tables.empty()) {
                TableContext tc = tables.back();
                tables.pop_back();
                if (tc.table) {
                    cursor = tc.table->lastCursorPosition();
                    cursor.movePosition(QTextCursor::NextBlock);
                    blockFresh = true;
                    inParagraph = false;
                }
            }
        }
    }
    if (r.hasError()) {
        *error = QStringLiteral("the document's XML is damaged (%1)").arg(r.errorString());
        return false;
    }
    return true;
}
