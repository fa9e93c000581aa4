#include "converters/engines/PandocLineStarts.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringList>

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
    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype stop = text.indexOf('\n', at);
        if (stop < 0)
            stop = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, stop - at);
        if (org && verbatim) {
            verbatim = !end.match(QString::fromUtf8(line)).hasMatch();
            result += line;
        } else if (org && line.contains("#+") && begin.match(QString::fromUtf8(line)).hasMatch()) {
            verbatim = true;
            result += line;
        } else if (!line.contains(mark)) {
            result += line;
        } else if (org) {
            result += settledLine(line, indentOf(line), zeroWidthSpace, orgMarkup, "#*:");
        } else {
            result += settledLine(line, 0, "{empty}", asciiDocMarkup, ":/");
        }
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
    const bool org = writer == QLatin1String("org");
    if (!org && writer != QLatin1String("asciidoc") && writer != QLatin1String("asciidoctor"))
        return text;
    if (!text.contains(mark))
        return text;
    return settledLines(text, org);
}

} // namespace PandocLineStarts
