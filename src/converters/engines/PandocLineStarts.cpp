#include "converters/engines/PandocLineStarts.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cctype>

namespace PandocLineStarts {

namespace {

// U+FDD0, U+200B and the characters docutils breaks lines at besides "\n",
// in UTF-8.
const QByteArray mark = "\xEF\xB7\x90";
const QByteArray zeroWidthSpace = "\xE2\x80\x8B";
const QByteArrayView pythonLineBreaks[] = {"\r", "\x0B", "\x0C", "\x1C", "\x1D", "\x1E", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

qsizetype indentOf(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i;
}

bool blankOrEnd(QByteArrayView text, qsizetype at)
{
    return at >= text.size() || text[at] == ' ' || text[at] == '\t';
}

// Whether Org reads a line that starts with `rest` as a keyword, a block, a
// comment, a drawer or a property, or a headline.
bool orgMarkup(QByteArrayView rest)
{
    if (rest.startsWith("#+") || rest.startsWith(':'))
        return true;
    if (rest.startsWith('#'))
        return blankOrEnd(rest, 1);
    qsizetype stars = 0;
    while (stars < rest.size() && rest[stars] == '*')
        ++stars;
    return stars > 0 && blankOrEnd(rest, stars);
}

// Whether AsciiDoc may read a line that starts with `rest` as an attribute
// entry or a comment (a line comment, or a comment block's delimiter).
bool asciiDocMarkup(QByteArrayView rest)
{
    return rest.startsWith(':') || rest.startsWith("//");
}

// Whether a line that pandoc's Org writer wrote, starting with `rest` after
// its indent, is one of its own keyword or block lines. In the header it
// writes the document's title, author and date; around blocks it writes
// their begin and end lines, a caption and a name.
bool orgStructure(QByteArrayView rest)
{
    static const QRegularExpression own(QStringLiteral(
        "^#\\+(title|author|date|email|subtitle|keywords|description|language|options|caption|name|attr_html|attr_latex|"
        "(begin|end)_(src|example|quote|center|verse))(:|\\s|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return own.match(QString::fromUtf8(rest)).hasMatch();
}

// Whether Org reads a line starting with `rest` as a drawer's or a
// property's line (":NAME:").
bool orgDrawerLine(QByteArrayView rest)
{
    static const QRegularExpression drawer(QStringLiteral("^:[\\w-]+:(\\s|$)"));
    return drawer.match(QString::fromUtf8(rest)).hasMatch();
}

// Whether a line that pandoc's AsciiDoc writer wrote, starting with `rest`,
// is one of the attribute entries it writes into the header (the lines
// before the first blank one); it writes none in the body.
bool asciiDocStructure(QByteArrayView rest)
{
    static const QRegularExpression own(
        QStringLiteral("^:(keywords|lang|toc|stem|author|email|revdate|description):(\\s|$)"));
    return own.match(QString::fromUtf8(rest)).hasMatch();
}

// `line` with its marks settled: `escape` for a mark at `start` before
// markup (`markup`), nothing for a mark before one of `marked` elsewhere.
QByteArray settledLine(QByteArrayView line, qsizetype start, const QByteArray &escape, bool (*markup)(QByteArrayView),
                       QByteArrayView marked)
{
    QByteArray result;
    result.reserve(line.size());
    qsizetype at = 0;
    while (true) {
        const qsizetype found = line.indexOf(mark, at);
        if (found < 0)
            break;
        result += line.sliced(at, found - at);
        const QByteArrayView rest = line.sliced(found + mark.size());
        if (found == start && markup(rest))
            result += escape;
        else if (rest.isEmpty() || !marked.contains(rest[0]))
            result += mark;
        at = found + mark.size();
    }
    result += line.sliced(at);
    return result;
}

QByteArray settledLines(const QByteArray &text, bool org)
{
    static const QRegularExpression begin(QStringLiteral("^\\s*#\\+begin_(src|example|export)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("^\\s*#\\+end_(src|example|export)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    QByteArray result;
    result.reserve(text.size());
    bool verbatim = false;
    bool drawer = false;          // inside a heading's property drawer
    bool headlineBefore = false;  // the line before is a headline
    bool header = true;           // no blank line yet
    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype stop = text.indexOf('\n', at);
        if (stop < 0)
            stop = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, stop - at);
        const bool headline = org && !verbatim && line.startsWith('*') && orgMarkup(line);
        if (org && verbatim) {
            verbatim = !end.match(QString::fromUtf8(line)).hasMatch();
            result += line;
        } else if (org && line.contains("#+") && begin.match(QString::fromUtf8(line)).hasMatch()) {
            verbatim = true;
            result += line;
        } else if (!line.contains(mark)) {
            // A line without a mark is the writer's, or is text no filter
            // marked: Org's keyword and drawer lines and AsciiDoc's
            // attribute entries are let stand only in the writer's forms.
            const qsizetype indent = indentOf(line);
            const QByteArrayView rest = line.sliced(indent);
            bool own = true;
            if (org && rest.startsWith("#+")) {
                own = orgStructure(rest);
            } else if (org && orgDrawerLine(rest)) {
                if (drawer)
                    drawer = !rest.startsWith(":END:");
                else if (headlineBefore && rest.startsWith(":PROPERTIES:"))
                    drawer = true;
                else
                    own = false;
            } else if (!org && rest.startsWith(':') && indent == 0) {
                own = header && asciiDocStructure(rest);
            }
            if (!own) {
                result += line.first(indent);
                result += org ? zeroWidthSpace : QByteArray("{empty}");
                result += rest;
            } else {
                result += line;
            }
        } else if (org) {
            result += settledLine(line, indentOf(line), zeroWidthSpace, orgMarkup, "#*:");
        } else {
            result += settledLine(line, 0, "{empty}", asciiDocMarkup, ":/");
        }
        if (stop < text.size())
            result += '\n';
        headlineBefore = headline;
        header = header && !line.isEmpty();
        at = stop + 1;
    }
    return result;
}

// ---------------------------------------------------------------------------
// The forms of line pandoc's writers write for structure. A line whose start
// a reader acts on but which is none of these came from the document's text
// (or from something in it that no filter knew to be markup) and gets the
// reader's own escape, so that it reads as the words it is.

// The name of the roff request or macro a control line `line` calls ("."
// or "'", blanks, the name), or "\"" for a comment.
QByteArrayView roffName(QByteArrayView line)
{
    qsizetype at = 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (line.sliced(at).startsWith("\\\""))
        return "\\\"";
    qsizetype end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    return line.sliced(at, end - at);
}

// The requests and macros pandoc's man and ms writers and their templates
// call; ".." ends a macro definition, "\}" a conditional's block, and a
// control character alone calls nothing.
bool roffStructure(QByteArrayView name, bool man)
{
    static const QSet<QByteArray> common{"", ".", "\\\"", "\\}", "B", "I", "BI", "IB", "BR", "RB", "IR", "RI", "CW", "R",
                                         "br", "sp", "ad", "na", "hy", "nh", "ft", "fam", "ce", "in", "ti", "ll", "ie",
                                         "el", "if", "ds", "nr", "de", "als", "rm", "tr", "ftr", "defcolor", "nf", "fi",
                                         "RS", "RE", "IP", "PP", "LP", "TS", "TE", "T&", "EQ", "EN", "SH"};
    static const QSet<QByteArray> manOnly{"TH", "SS", "P", "TP", "HP", "PD", "EX", "EE", "UR", "UE", "MT", "ME", "SM",
                                          "SB", "SY", "YS", "OP"};
    static const QSet<QByteArray> msOnly{"TL", "AU", "AI", "AB", "AE", "NH", "XS", "XE", "XA", "TC", "QS", "QE", "QP",
                                         "DS", "DE", "FS", "FE", "KS", "KE", "HLINE", "pdfhref", "pdfinfo", "pdfsync",
                                         "pdfview", "1C", "2C", "DA", "ND"};
    const QByteArray key = name.toByteArray();
    return common.contains(key) || (man ? manOnly.contains(key) : msOnly.contains(key));
}

// roff reads a line starting with "." or "'" as a request wherever it
// stands, in no-filled code too: a control line that calls none of the
// writer's own requests, and in code any but the one that ends the code,
// starts with "\&" and reads as text.
QByteArray roffSettled(const QByteArray &text, bool man)
{
    QByteArray result;
    result.reserve(text.size());
    QByteArrayView closer;  // the request that ends the code being read, if any
    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype stop = text.indexOf('\n', at);
        if (stop < 0)
            stop = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, stop - at);
        if (line.startsWith('.') || line.startsWith('\'')) {
            const QByteArrayView name = roffName(line);
            if (!closer.isEmpty()) {
                if (name == closer)
                    closer = {};
                else if (name != "\\\"")
                    result += "\\&";
            } else if (!roffStructure(name, man)) {
                result += "\\&";
            } else if (name == "nf") {
                closer = "fi";
            } else if (name == "EX") {
                closer = "EE";
            }
        }
        result += line;
        if (stop < text.size())
            result += '\n';
        at = stop + 1;
    }
    return result;
}

// The Texinfo commands that pandoc's writer and template start a line with.
// Outside a verbatim block, a line starting with any other command reads as
// the text "@…": its "@" is doubled.
QByteArray texinfoSettled(const QByteArray &text)
{
    static const QSet<QByteArray> commands{
        "node", "top", "chapter", "section", "subsection", "subsubsection", "unnumbered", "unnumberedsec",
        "unnumberedsubsec", "unnumberedsubsubsec", "appendix", "heading", "subheading", "subsubheading",
        "majorheading", "chapheading", "anchor", "caption", "float", "image", "math", "menu", "multitable",
        "columnfractions", "headitem", "tab", "table", "item", "itemx", "itemize", "enumerate", "end", "example",
        "verbatim", "quotation", "author", "title", "subtitle", "titlepage", "bye", "contents", "documentencoding",
        "ifnottex", "iftex", "macro", "paragraphindent", "bigskip", "medskip", "smallskip", "center", "noindent",
        "page", "vskip", "setfilename", "settitle", "insertcopying", "strong", "emph", "code", "samp", "var", "sc",
        "url", "uref", "ref", "xref", "pxref", "footnote", "w", "dots", "verb", "acronym", "key", "kbd", "file",
        "email", "cite", "dfn", "titlefont", "textstrikeout", "textsuperscript", "textsubscript", "c", "comment",
        "t", "r", "i", "b", "sansserif", "slanted", "asis", "minus", "bullet", "copyright", "registeredsymbol",
        "tie", "indentedblock", "smallexample", "display", "format", "flushleft", "flushright", "cartouche"};
    QByteArray result;
    result.reserve(text.size());
    bool verbatim = false;
    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype stop = text.indexOf('\n', at);
        if (stop < 0)
            stop = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, stop - at);
        const qsizetype indent = indentOf(line);
        const QByteArrayView rest = line.sliced(indent);
        if (verbatim) {
            verbatim = !rest.startsWith("@end verbatim");
        } else if (rest.startsWith('@')) {
            qsizetype end = 1;
            while (end < rest.size() && std::isalpha(static_cast<unsigned char>(rest[end])))
                ++end;
            const QByteArray name = rest.sliced(1, end - 1).toByteArray();
            if (!name.isEmpty() && !commands.contains(name)) {
                result += line.first(indent);
                result += '@';
                result += rest;
                result += stop < text.size() ? "\n" : "";
                at = stop + 1;
                continue;
            }
            verbatim = name == "verbatim";
        }
        result += line;
        if (stop < text.size())
            result += '\n';
        at = stop + 1;
    }
    return result;
}

} // namespace

bool lineOriented(const QString &writer)
{
    static const QStringList writers{"asciidoc", "asciidoctor", "man", "ms", "muse", "org", "rst", "texinfo"};
    return writers.contains(writer);
}

QByteArray settled(const QByteArray &text, const QString &writer)
{
    if (writer == QLatin1String("rst")) {
        QByteArray result = text;
        for (const QByteArrayView lineBreak : pythonLineBreaks)
            result.replace(lineBreak, " ");
        return result;
    }
    if (writer == QLatin1String("man") || writer == QLatin1String("ms"))
        return roffSettled(text, writer == QLatin1String("man"));
    if (writer == QLatin1String("texinfo"))
        return texinfoSettled(text);
    const bool org = writer == QLatin1String("org");
    if (!org && writer != QLatin1String("asciidoc") && writer != QLatin1String("asciidoctor"))
        return text;
    return settledLines(text, org);
}

} // namespace PandocLineStarts
