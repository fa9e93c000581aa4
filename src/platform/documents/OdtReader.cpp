#include "OdtReader.h"

#include "platform/images/ImageLoader.h"
#include "SandboxedTextDocument.h"
#include "StyleInheritance.h"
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

constexpr int MaxDepth = 1000;

using StyleInheritance::take;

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

struct Style {
    QString parent;
    TextProps text;
    ParaProps para;
    int outline = 0;
};

// Attribute by local name, whatever its namespace prefix.
QStringView local(const QXmlStreamAttributes &attrs, const char *name)
{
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

class Reader
{
public:
    Reader(const ZipArchive &zip, SandboxedTextDocument *doc)
        : m_zip(zip), m_doc(doc), m_cursor(doc)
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
    void insertText(const QString &text);

    const ZipArchive &m_zip;
    SandboxedTextDocument *m_doc;
    QTextCursor m_cursor;
    QHash<QString, Style> m_styles;
    QHash<QString, QHash<int, QTextListFormat::Style>> m_listStyles;
    bool m_blockFresh = true;
    std::vector<QString> m_spanStyles;
    QString m_paraStyle;
    int m_heading = 0;
    std::vector<QString> m_links;
    int m_images = 0;
    struct ListLevel { QString style; QTextList *list = nullptr; };
    std::vector<ListLevel> m_lists;
    bool m_inListItem = false;
    struct TableContext { QTextTable *table = nullptr; int cols = 0; int row = -1; int col = -1; };
    std::vector<TableContext> m_tables;
};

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
            if (!weight.isEmpty()) p.bold = weight == QLatin1String("bold") || weight.toInt() >= 600;
            const auto fs = local(a, "font-style");
            if (!fs.isEmpty()) p.italic = fs == QLatin1String("italic") || fs == QLatin1String("oblique");
            const auto ul = local(a, "text-underline-style");
            if (!ul.isEmpty()) p.underline = ul != QLatin1String("none");
            const auto lt = local(a, "text-line-through-style");
            if (!lt.isEmpty()) p.strike = lt != QLatin1String("none");
            const auto size = local(a, "font-size");
            if (!size.isEmpty() && !size.endsWith(QLatin1Char('%'))) {
                const double pt = lengthPt(size);
                if (pt > 0 && pt < 2000) p.size = pt;
            }
            const auto color = local(a, "color");
            if (color.startsWith(QLatin1Char('#'))) p.color = QColor(color.toString());
            const auto bg = local(a, "background-color");
            if (bg.startsWith(QLatin1Char('#'))) p.background = QColor(bg.toString());
            QString font = local(a, "font-name").toString();
            if (font.isEmpty()) font = local(a, "font-family").toString();
            font.remove(QLatin1Char('\''));
            if (!font.isEmpty()) p.font = font;
            const auto pos = local(a, "text-position");
            if (pos.startsWith(QLatin1String("super"))) p.superSub = 1;
            else if (pos.startsWith(QLatin1String("sub"))) p.superSub = -1;
            else if (pos.startsWith(QLatin1Char('-'))) p.superSub = -1;
            else if (!pos.isEmpty() && pos.at(0).isDigit() && !pos.startsWith(QLatin1String("0"))) p.superSub = 1;
        } else if (r.name() == QLatin1String("paragraph-properties")) {
            ParaProps &p = style->para;
            const auto align = local(a, "text-align");
            if (align == QLatin1String("center")) p.align = Qt::AlignHCenter;
            else if (align == QLatin1String("end") || align == QLatin1String("right")) p.align = Qt::AlignRight;
            else if (align == QLatin1String("justify")) p.align = Qt::AlignJustify;
            else if (!align.isEmpty()) p.align = Qt::AlignLeft;
            if (!local(a, "margin-left").isNull()) p.left = lengthPt(local(a, "margin-left"));
            if (!local(a, "margin-right").isNull()) p.right = lengthPt(local(a, "margin-right"));
            if (!local(a, "text-indent").isNull()) p.indent = lengthPt(local(a, "text-indent"));
            if (!local(a, "margin-top").isNull()) p.before = lengthPt(local(a, "margin-top"));
            if (!local(a, "margin-bottom").isNull()) p.after = lengthPt(local(a, "margin-bottom"));
            if (local(a, "break-before") == QLatin1String("page")) p.breakBefore = true;
        }
    }
}

void Reader::readStyles(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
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
        } else if (!listStyle.isEmpty() && n == QLatin1String("list-level-style-bullet")) {
            m_listStyles[listStyle].insert(local(a, "level").toInt(), QTextListFormat::ListDisc);
        } else if (!listStyle.isEmpty() && n == QLatin1String("list-level-style-number")) {
            const auto fmt = local(a, "num-format");
            QTextListFormat::Style s = QTextListFormat::ListDecimal;
            if (fmt == QLatin1String("a")) s = QTextListFormat::ListLowerAlpha;
            else if (fmt == QLatin1String("A")) s = QTextListFormat::ListUpperAlpha;
            else if (fmt == QLatin1String("i")) s = QTextListFormat::ListLowerRoman;
            else if (fmt == QLatin1String("I")) s = QTextListFormat::ListUpperRoman;
            m_listStyles[listStyle].insert(local(a, "level").toInt(), s);
        }
    }
}

TextProps Reader::textOf(const QString &name) const
{
    TextProps p;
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
    if (!m_blockFresh)
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_blockFresh = false;
}

void Reader::finishParagraph()
{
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
    int heading = m_heading;
    if (!heading)
        heading = outlineOf(m_paraStyle);
    if (heading > 0)
        bf.setHeadingLevel(std::min(heading, 6));
    m_cursor.setBlockFormat(bf);
    QTextCharFormat blockChar = charFormat();
    blockChar.setAnchor(false);
    m_cursor.setBlockCharFormat(blockChar);
    if (m_inListItem && !m_lists.empty()) {
        m_inListItem = false; // only the item's first paragraph carries the marker
        ListLevel &level = m_lists.back();
        if (level.list) {
            level.list->add(m_cursor.block());
        } else {
            QString styleName;
            for (const auto &l : m_lists)
                if (!l.style.isEmpty())
                    styleName = l.style;
            const int depth = int(m_lists.size());
            QTextListFormat lf;
            lf.setStyle(m_listStyles.value(styleName).value(depth, QTextListFormat::ListDisc));
            lf.setIndent(depth);
            level.list = m_cursor.createList(lf);
        }
    }
    m_heading = 0;
}

void Reader::insertText(const QString &text)
{
    m_cursor.insertText(text, charFormat());
}

bool Reader::readContent(const QByteArray &xml, QString *error)
{
    QXmlStreamReader r(xml);
    int depth = 0;
    int paragraphDepth = 0; // > 0 inside text:p / text:h
    bool inBody = false;
    QString frameWidth, frameHeight;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth > MaxDepth) {
                *error = QStringLiteral("the document is nested too deeply");
                return false;
            }
            const auto n = r.name();
            const auto a = r.attributes();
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
                            --sdepth;
                            m_styles.insert(name, style);
                        } else if (r.name() == QLatin1String("list-style")) {
                            listStyle = local(aa, "name").toString();
                        } else if (!listStyle.isEmpty() && r.name() == QLatin1String("list-level-style-bullet")) {
                            m_listStyles[listStyle].insert(local(aa, "level").toInt(), QTextListFormat::ListDisc);
                        } else if (!listStyle.isEmpty() && r.name() == QLatin1String("list-level-style-number")) {
                            m_listStyles[listStyle].insert(local(aa, "level").toInt(), QTextListFormat::ListDecimal);
                        }
                    }
                    --depth;
                } else if (n == QLatin1String("text") && r.namespaceUri().endsWith(QLatin1String("office:1.0"))) {
                    inBody = true;
                }
                continue;
            }
            if (n == QLatin1String("p") || n == QLatin1String("h")) {
                if (paragraphDepth == 0) {
                    startBlock();
                    m_paraStyle = local(a, "style-name").toString();
                    m_spanStyles.clear();
                    m_heading = n == QLatin1String("h") ? std::max(1, local(a, "outline-level").toInt()) : 0;
                }
                ++paragraphDepth;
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
                m_lists.push_back({local(a, "style-name").toString(), nullptr});
            } else if (n == QLatin1String("list-item") || n == QLatin1String("list-header")) {
                m_inListItem = n == QLatin1String("list-item");
            } else if (n == QLatin1String("frame")) {
                frameWidth = local(a, "width").toString();
                frameHeight = local(a, "height").toString();
            } else if (n == QLatin1String("image")) {
                const QString href = local(a, "href").toString();
                if (!href.isEmpty() && !href.contains(QLatin1String("://")) && !href.startsWith(QLatin1Char('/'))) {
                    const QString path = QDir::cleanPath(href);
                    if (!path.startsWith(QLatin1String(".."))) {
                        const QImage image = ImageLoader::fromData(m_zip.read(path, 64 * 1024 * 1024).value_or(QByteArray()));
                        if (!image.isNull()) {
                            if (paragraphDepth == 0)
                                startBlock();
                            const QString name = QStringLiteral("velmora-image:%1").arg(++m_images);
                            m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
                            QTextImageFormat f;
                            f.setName(name);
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
            } else if (n == QLatin1String("table")) {
                m_tables.push_back(TableContext());
            } else if (n == QLatin1String("table-column") && !m_tables.empty()) {
                m_tables.back().cols += std::clamp(local(a, "number-columns-repeated").toInt(), 1, 512);
            } else if (n == QLatin1String("table-row") && !m_tables.empty()) {
                TableContext &tc = m_tables.back();
                if (tc.table)
                    tc.table->appendRows(1);
                ++tc.row;
                tc.col = -1;
            } else if ((n == QLatin1String("table-cell") || n == QLatin1String("covered-table-cell")) && !m_tables.empty()) {
                TableContext &tc = m_tables.back();
                ++tc.col;
                if (n == QLatin1String("covered-table-cell")) {
                    r.skipCurrentElement();
                    --depth;
                    continue;
                }
                if (!tc.table) {
                    tc.table = m_cursor.insertTable(1, std::clamp(tc.cols, 1, 512));
                    QTextTableFormat tf = tc.table->format();
                    tf.setBorder(1);
                    tf.setCellPadding(3);
                    tf.setCellSpacing(0);
                    tf.setBorderCollapse(true);
                    tc.table->setFormat(tf);
                    tc.row = 0;
                }
                if (tc.col >= tc.table->columns()) {
                    if (tc.col >= 512) {
                        *error = QStringLiteral("the document's table is too wide");
                        return false;
                    }
                    tc.table->appendColumns(tc.col + 1 - tc.table->columns());
                }
                const int span = std::clamp(local(a, "number-columns-spanned").toInt(), 1, 512);
                if (span > 1) {
                    if (tc.col + span > tc.table->columns())
                        tc.table->appendColumns(tc.col + span - tc.table->columns());
                    tc.table->mergeCells(tc.row, tc.col, 1, span);
                }
                m_cursor = tc.table->cellAt(tc.row, tc.col).firstCursorPosition();
                m_blockFresh = true;
            } else if (n == QLatin1String("tracked-changes") || n == QLatin1String("annotation")
                       || n == QLatin1String("note-body") || n == QLatin1String("sequence-decls")
                       || n == QLatin1String("variable-decls") || n == QLatin1String("table-of-content-source")
                       || n == QLatin1String("forms") || n == QLatin1String("note-citation")) {
                r.skipCurrentElement();
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (!inBody)
                continue;
            const auto n = r.name();
            if (n == QLatin1String("p") || n == QLatin1String("h")) {
                if (--paragraphDepth == 0)
                    finishParagraph();
            } else if (n == QLatin1String("span")) {
                if (!m_spanStyles.empty())
                    m_spanStyles.pop_back();
            } else if (n == QLatin1String("a")) {
                if (!m_links.empty())
                    m_links.pop_back();
            } else if (n == QLatin1String("list")) {
                if (!m_lists.empty())
                    m_lists.pop_back();
            } else if (n == QLatin1String("table") && !m_tables.empty()) {
                const TableContext tc = m_tables.back();
                m_tables.pop_back();
                if (tc.table) {
                    m_cursor = tc.table->lastCursorPosition();
                    m_cursor.movePosition(QTextCursor::NextBlock);
                    m_blockFresh = true;
                }
            } else if (n == QLatin1String("text") && depth <= 2) {
                inBody = false;
            }
        } else if (t == QXmlStreamReader::Characters && inBody && paragraphDepth > 0) {
            // Runs of white space count as one space; text:s carries the rest.
            static const QRegularExpression space(QStringLiteral("[ \\t\\r\\n]+"));
            QString text = r.text().toString();
            text.replace(space, QStringLiteral(" "));
            if (!text.isEmpty())
                insertText(text);
        }
    }
    if (r.hasError()) {
        *error = QStringLiteral("the document's XML is damaged (%1)").arg(r.errorString());
        return false;
    }
    return true;
}

} // namespace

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
    Reader reader(zip, doc);
    if (const auto styles = zip.read(QStringLiteral("styles.xml"), 64 * 1024 * 1024))
        reader.readStyles(*styles);
    return reader.readContent(*content, error);
}
