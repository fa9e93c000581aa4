#include "platform/documents/IncludeDirectives.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace IncludeDirectives {

namespace {

qsizetype indentOf(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    return i;
}

bool blank(const QString &line)
{
    return indentOf(line) == line.size();
}

// reStructuredText: an include directive begins a body element, at a
// line's start, inside a block quote or a list item, or in a table cell.
// A backslash before its dots makes it text. Lines of a literal block
// (after "::", or a code, raw or math directive) are text already.
void escapeRst(QStringList &lines)
{
    static const QRegularExpression opener(QStringLiteral(
        "^(\\s*(?:(?:[-*+\\x{2022}]|#\\.|\\(?[0-9A-Za-z#]{1,9}[.)])\\s+)*)\\.\\.(\\s+(?:literal)?include\\s*::)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cell(QStringLiteral("\\|(\\s*) \\.\\.(\\s+(?:literal)?include\\s*::)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression literalStart(
        QStringLiteral("(::\\s*$)|^\\s*\\.\\.\\s+(?:code|code-block|sourcecode|raw|math)\\s*::"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype literalIndent = -1;  // the indent of the line that opened a literal block
    for (QString &line : lines) {
        if (literalIndent >= 0) {
            if (blank(line) || indentOf(line) > literalIndent)
                continue;
            literalIndent = -1;
        }
        if (const QRegularExpressionMatch match = opener.match(line); match.hasMatch())
            line.insert(match.capturedLength(1), QLatin1Char('\\'));
        else if (line.trimmed().startsWith(QLatin1Char('|')))
            // Same width, so that the table's columns stay aligned.
            line.replace(cell, QStringLiteral("|\\1\\\\..\\2"));
        if (literalStart.match(line).hasMatch())
            literalIndent = indentOf(line);
    }
}

// AsciiDoc reads a whole line "include::target[…]", and the conditionals
// "ifdef::", "ifndef::", "ifeval::" and "endif::" (whose brackets may hold
// an include of their own), before anything else, in every block, once it
// has stripped the line's trailing blanks and controls as Ruby does; a
// backslash in front makes it text and is dropped.
void escapeAsciiDoc(QStringList &lines)
{
    static const QRegularExpression include(
        QStringLiteral("^include::[^\\s\\[](?:[^\\[]*[^\\s\\[])?\\[.*\\][ \\t\\n\\x0B\\f\\r\\x00]*$"));
    static const QRegularExpression conditional(
        QStringLiteral("^(?:ifdef|ifndef|ifeval|endif)::\\S*?\\[.*\\][ \\t\\n\\x0B\\f\\r\\x00]*$"));
    for (QString &line : lines) {
        if (include.match(line).hasMatch() || conditional.match(line).hasMatch())
            line.prepend(QLatin1Char('\\'));
    }
}

// Org reads "#+INCLUDE:" at a line's start, after blanks, outside source,
// example and export blocks. A zero-width space in front, Org's own escape
// for text that reads as markup, makes it text.
void escapeOrg(QStringList &lines)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\+include:"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression begin(QStringLiteral("^\\s*#\\+begin_(src|example|export)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("^\\s*#\\+end_(src|example|export)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    bool verbatim = false;
    for (QString &line : lines) {
        if (verbatim) {
            verbatim = !end.match(line).hasMatch();
            continue;
        }
        if (begin.match(line).hasMatch())
            verbatim = true;
        else if (include.match(line).hasMatch())
            line.insert(indentOf(line), QChar(0x200B));
    }
}

} // namespace

QByteArray escaped(const QByteArray &text, Markup markup)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    switch (markup) {
    case Markup::rst: escapeRst(lines); break;
    case Markup::asciidoc: escapeAsciiDoc(lines); break;
    case Markup::org: escapeOrg(lines); break;
    }
    const QByteArray result = lines.join(QLatin1Char('\n')).toUtf8();
    return result;
}

} // namespace IncludeDirectives
