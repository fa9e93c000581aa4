#include "RtfReader.h"

#include "platform/common/CharsetDecoder.h"
#include "platform/images/ImageLoader.h"
#include "SandboxedTextDocument.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <array>
#include <vector>

namespace {

constexpr int MaxGroupDepth = 2000;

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
};

struct State {
    Dest dest = Dest::Normal;
    bool bold = false, italic = false, underline = false, strike = false;
    int superSub = 0;
    int font = -1;
    int halfPoints = 24;
    int color = 0;
    int highlight = 0;
    int uc = 1;
    QString href;
    // Paragraph properties.
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
    int outline = -1;
    int styleIndex = 0;
    int listOverride = 0;
    int listLevel = 0;
    bool inTable = false;
    bool pageBreakBefore = false;
};

struct Pict {
    QByteArray hex;
    QByteArray binary;
    int goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
};

class Parser
{
public:
    Parser(const QByteArray &data, SandboxedTextDocument *doc, const QString &folder)
        : m_data(data), m_doc(doc), m_cursor(doc), m_folder(folder)
    {
    }
    bool run(QString *error);

private:
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void text(const QString &s);
    void textByte(uchar b);
    void flush();
    void endParagraph(bool newBlock);
    void applyBlockFormat();
    QTextCharFormat charFormat() const;
    void ensureTableCell();
    void leaveTable();
    void groupEnded(const State &closed);
    void insertImage(const QImage &image, double widthPt, double heightPt);
    QString decodeByte(uchar b) const;

    State &st() { return m_stack.back(); }

    QByteArray m_data;
    SandboxedTextDocument *m_doc;
    QTextCursor m_cursor;
    QString m_folder;
    std::vector<State> m_stack;
    QString m_pending;
    QString m_destText;
    std::array<QChar, 256> m_codepage{};
    QHash<int, QString> m_fonts;
    int m_currentFont = -1;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSeen = false;
    QHash<int, int> m_styleOutline;
    int m_styleDefIndex = 0;
    int m_styleDefOutline = -1;
    // Lists: listid -> bullet?, override ls -> listid.
    QHash<int, bool> m_listBullet;
    int m_listDefNfc = -1;
    QHash<int, int> m_overrideToList;
    int m_overrideListId = 0;
    QHash<int, QTextList *> m_lists;
    // Fields: instruction text and their group depth.
    struct Field { size_t depth; QString inst; };
    std::vector<Field> m_fields;
    Pict m_pict;
    int m_skipChars = 0;
    bool m_dropAttachmentChar = false;
    // Tables.
    QTextTable *m_table = nullptr;
    int m_row = -1, m_col = 0;
    int m_rowCells = 0;
    bool m_rowEnded = true;
    bool m_blockUsed = false;
    int m_images = 0;
};

QString Parser::decodeByte(uchar b) const
{
    return QString(m_codepage[b]);
}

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
    if (s.halfPoints > 0)
        f.setFontPointSize(s.halfPoints / 2.0);
    if (s.color > 0 && size_t(s.color) < m_colors.size() && m_colors[size_t(s.color)].isValid())
        f.setForeground(m_colors[size_t(s.color)]);
    if (s.highlight > 0 && size_t(s.highlight) < m_colors.size() && m_colors[size_t(s.highlight)].isValid())
        f.setBackground(m_colors[size_t(s.highlight)]);
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
        if (s.color <= 0)
            f.setForeground(QColor(0, 0, 238));
    }
    return f;
}

void Parser::ensureTableCell()
{
    if (!st().inTable || st().dest != Dest::Normal)
        return;
    if (!m_table) {
        const int cols = std::max(1, m_rowCells);
        // A table placed in an empty paragraph would leave that paragraph
        // behind as a blank line; fold it into the previous one instead.
        if (!m_blockUsed && m_cursor.block().length() <= 1 && m_cursor.block().previous().isValid()
            && !QTextCursor(m_cursor.block().previous()).currentTable())
            m_cursor.deletePreviousChar();
        m_table = m_cursor.insertTable(1, cols);
        QTextTableFormat tf = m_table->format();
        tf.setBorder(1);
        tf.setCellPadding(3);
        tf.setCellSpacing(0);
        tf.setBorderCollapse(true);
        m_table->setFormat(tf);
        m_row = 0;
        m_col = 0;
        m_rowEnded = false;
        m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
        m_blockUsed = false;
    } else if (m_rowEnded) {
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

void Parser::leaveTable()
{
    if (!m_table)
        return;
    m_cursor = m_table->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_table = nullptr;
    m_blockUsed = false;
}

void Parser::flush()
{
    if (m_pending.isEmpty())
        return;
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    m_cursor.insertText(m_pending, charFormat());
    m_pending.clear();
    m_blockUsed = true;
}

void Parser::applyBlockFormat()
{
    const State &s = st();
    QTextBlockFormat bf;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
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
        const int key = s.listOverride * 16 + std::clamp(s.listLevel, 0, 8);
        QTextList *list = m_lists.value(key);
        if (list) {
            list->add(m_cursor.block());
        } else {
            const int listId = m_overrideToList.value(s.listOverride, 0);
            QTextListFormat lf;
            lf.setStyle(m_listBullet.value(listId, true) ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            lf.setIndent(s.listLevel + 1);
            m_lists.insert(key, m_cursor.createList(lf));
        }
    } else if (s.listOverride == 0) {
        // A paragraph outside any list interrupts the numbering of all lists.
        m_lists.clear();
    }
}

void Parser::endParagraph(bool newBlock)
{
    flush();
    if (st().inTable)
        ensureTableCell();
    else if (m_table)
        leaveTable();
    applyBlockFormat();
    if (newBlock) {
        m_cursor.insertBlock(QTextBlockFormat(), charFormat());
        m_blockUsed = false;
    }
}

void Parser::text(const QString &s)
{
    if (m_dropAttachmentChar) {
        m_dropAttachmentChar = false;
        if (s == QString(QChar(0xAC)) || s == QString(QChar(0xFFFC)))
            return;
    }
    switch (st().dest) {
    case Dest::Normal:
        m_pending += s;
        break;
    case Dest::FontTable:
    case Dest::StyleSheet:
    case Dest::FieldInst:
    case Dest::NeXTGraphic:
        m_destText += s;
        break;
    case Dest::Pict:
        m_pict.hex += s.toLatin1();
        break;
    default:
        break;
    }
}

void Parser::textByte(uchar b)
{
    text(decodeByte(b));
}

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

void Parser::groupEnded(const State &closed)
{
    switch (closed.dest) {
    case Dest::FontTable: {
        QString name = m_destText.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        if (m_currentFont >= 0 && !name.isEmpty())
            m_fonts.insert(m_currentFont, name.trimmed());
        m_destText.clear();
        break;
    }
    case Dest::StyleSheet:
        if (st().dest != Dest::StyleSheet) {
            m_destText.clear();
            break;
        }
        {
            QString name = m_destText.trimmed();
            if (name.endsWith(QLatin1Char(';')))
                name.chop(1);
            int outline = m_styleDefOutline;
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
        const int space = name.indexOf(QLatin1Char(' '));
        if (space > 0)
            name = name.left(space);
        if (!m_folder.isEmpty() && !name.isEmpty() && !name.contains(QLatin1String(".."))) {
            const QString base = QFileInfo(m_folder).canonicalFilePath();
            const QString file = QFileInfo(QDir(m_folder).filePath(name)).canonicalFilePath();
            if (!base.isEmpty() && file.startsWith(base + QLatin1Char('/'))) {
                QFile f(file);
                if (f.size() < 64 * 1024 * 1024 && f.open(QIODevice::ReadOnly)) {
                    const QImage image = ImageLoader::fromData(f.readAll());
                    insertImage(image, image.width() * 0.75, image.height() * 0.75);
                }
            }
        }
        m_dropAttachmentChar = true;
        break;
    }
    case Dest::Pict: {
        if (st().dest == Dest::Pict)
            break; // nested group inside the picture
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
        double w = m_pict.goalW / 20.0 * m_pict.scaleX / 100.0;
        double h = m_pict.goalH / 20.0 * m_pict.scaleY / 100.0;
        m_pict = Pict();
        insertImage(image, w, h);
        break;
    }
    case Dest::FieldInst:
        if (st().dest != Dest::FieldInst && !m_fields.empty()) {
            m_fields.back().inst += m_destText;
            m_destText.clear();
        }
        break;
    default:
        break;
    }
}

void Parser::controlWord(const QByteArray &w, bool hasParam, int param)
{
    State &s = st();
    const bool on = !hasParam || param != 0;
    if (s.dest == Dest::Skip)
        return;
    if (w == "ansicpg" && hasParam) {
        QByteArray all(256, 0);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        if (const auto cp = CharsetDecoder::decode(all, QStringLiteral("CP%1").arg(param)); cp && cp->size() == 256)
            for (int i = 0; i < 256; ++i)
                m_codepage[size_t(i)] = cp->at(i);
        return;
    }

    // Destinations.
    if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
    if (w == "colortbl") { s.dest = Dest::ColorTable; return; }
    if (w == "stylesheet") { s.dest = Dest::StyleSheet; return; }
    if (w == "listtable") { s.dest = Dest::ListTable; return; }
    if (w == "listoverridetable") { s.dest = Dest::ListOverrideTable; return; }
    if (w == "fldinst") { s.dest = Dest::FieldInst; m_destText.clear(); return; }
    if (w == "pict") { s.dest = Dest::Pict; m_pict = Pict(); return; }
    if (w == "NeXTGraphic") { s.dest = Dest::NeXTGraphic; m_destText.clear(); return; }
    static const QSet<QByteArray> skipped = {
        "info", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr", "footerf",
        "footnote", "pn", "pntext", "listtext", "nonshppict", "xmlnstbl", "themedata",
        "colorschememapping", "latentstyles", "datastore", "generator", "rsidtbl", "mmathPr",
        "pgdsctbl", "filetbl", "revtbl", "annotation", "atnid", "atnauthor", "object", "objdata",
        "bkmkstart", "bkmkend", "fldtype", "company", "operator", "author", "title", "template",
        "txe", "xe", "tc", "private", "userprops", "docvar", "wgrffmtfilter", "ftnsep",
        "ftnsepc", "aftnsep", "aftnsepc", "listpicture", "panose", "falt", "shpinst", "sp"};
    if (skipped.contains(w)) {
        s.dest = Dest::Skip;
        return;
    }
    if (w == "field") {
        flush();
        m_fields.push_back({m_stack.size(), QString()});
        return;
    }
    if (w == "fldrslt") {
        if (!m_fields.empty()) {
            static const QRegularExpression link(QStringLiteral("HYPERLINK\\s+\"([^\"]*)\"(?:\\s+\\\\l\\s+\"([^\"]*)\")?"));
            const auto m = link.match(m_fields.back().inst);
            flush();
            if (m.hasMatch())
                s.href = m.captured(1).isEmpty() ? QLatin1Char('#') + m.captured(2) : m.captured(1);
        }
        return;
    }

    if (s.dest == Dest::FontTable) {
        if (w == "f") { m_currentFont = param; m_destText.clear(); }
        return;
    }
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
        if (w == "list")
            m_listDefNfc = -2; // the first level's number format comes next
        else if ((w == "levelnfc" || w == "levelnfcn") && m_listDefNfc == -2)
            m_listDefNfc = param;
        else if (w == "listid")
            m_listBullet.insert(param, m_listDefNfc == 23 || m_listDefNfc < 0);
        return;
    }
    if (s.dest == Dest::ListOverrideTable) {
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

    // Special characters.
    if (w == "par" || w == "sect") { endParagraph(true); return; }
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
        s.inTable = true;
        endParagraph(false);
        ensureTableCell();
        if (m_table && m_col + 1 < m_table->columns()) {
            ++m_col;
            m_cursor = m_table->cellAt(m_row, m_col).firstCursorPosition();
            m_blockUsed = false;
        } else {
            m_col = m_table ? m_table->columns() : 0;
        }
        return;
    }
    if (w == "row") {
        flush();
        m_rowEnded = true;
        return;
    }

    // Formatting.
    if (w == "plain") {
        s.bold = s.italic = s.underline = s.strike = false;
        s.superSub = 0; s.font = -1; s.halfPoints = 24; s.color = 0; s.highlight = 0;
        return;
    }
    if (w == "pard") {
        flush();
        s.align = 0; s.leftIndent = s.rightIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
        s.outline = -1; s.styleIndex = 0; s.listOverride = 0; s.listLevel = 0; s.inTable = false;
        s.pageBreakBefore = false;
        return;
    }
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
}

bool Parser::run(QString *error)
{
    if (!m_data.startsWith("{\\rtf")) {
        *error = QStringLiteral("the file is not an RTF document");
        return false;
    }
    for (int i = 0; i < 256; ++i)
        m_codepage[size_t(i)] = QChar(i);
    {
        // Windows-1252 is the RTF default code page.
        QByteArray all(256, 0);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        if (const auto cp = CharsetDecoder::decode(all, QStringLiteral("CP1252")); cp && cp->size() == 256)
            for (int i = 0; i < 256; ++i)
                m_codepage[size_t(i)] = cp->at(i);
    }
    m_stack.push_back(State());
    m_doc->setUndoRedoEnabled(false);
    const qsizetype n = m_data.size();
    const char *d = m_data.constData();
    qsizetype i = 0;
    while (i < n) {
        const char c = d[i];
        if (c == '{') {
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
                static const QSet<QByteArray> known = {"fldinst", "shppict", "listtable", "listoverridetable"};
                if (!known.contains(word))
                    st().dest = Dest::Skip;
            }
            continue;
        }
        if (c == '}') {
            flush();
            if (m_stack.size() <= 1)
                break; // the document's own group has closed
            const State closed = m_stack.back();
            m_stack.pop_back();
            groupEnded(closed);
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
                if (j < n && d[j] == ' ')
                    ++j;
                i = j;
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
                controlWord(word, hasParam, int(param));
                continue;
            }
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
                        if (st().dest == Dest::Pict)
                            m_pict.hex += hex;
                        else
                            textByte(uchar(v));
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
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        ++i;
        if (m_skipChars > 0) {
            --m_skipChars;
            continue;
        }
        if (st().dest == Dest::ColorTable) {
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
        QString run;
        run.reserve(j - i + 1);
        run += m_codepage[uchar(c)];
        for (qsizetype k = i; k < j; ++k)
            run += m_codepage[uchar(d[k])];
        i = j;
        text(run);
    }
    flush();
    applyBlockFormat();
    // Drop the empty paragraph a final \par leaves behind.
    const QTextBlock last = m_doc->lastBlock();
    if (last.isValid() && last.length() <= 1 && last.previous().isValid()) {
        QTextCursor prev(last.previous());
        if (!prev.currentTable() && prev.currentFrame() == m_doc->rootFrame()) {
            QTextCursor c(last);
            c.deletePreviousChar();
        }
    }
    return true;
}

} // namespace

bool RtfReader::read(const QByteArray &data, SandboxedTextDocument *doc, QString *error,
                     const QString &attachmentFolder)
{
    Parser parser(data, doc, attachmentFolder);
    return parser.run(error);
}
