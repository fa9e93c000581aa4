/*
 * Splits a shell script into its simple commands with a hand-written scanner that never runs
 * anything. Reader walks the text once, and blanks, newlines and operators end words and commands.
 * readWord builds each word from Parts, resolving quotes and escapes and keeping $ forms. addWord
 * drops case patterns and reserved words before appending to the current command. A here-document
 * noted by redirection has its body skipped after the next newline. $( … ) is read by a nested
 * Reader over the same text. Only its end position is used, and the outer word keeps the raw text.
 * Counts of open cases and subshells decide what a ")" closes.
 */
#include "core/process/ShellCommands.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace ShellCommands {

namespace {

// Command substitutions inside one another deeper than this are skipped
// whole, unread: no wrapper needs them, and the reader's stack stays small.
constexpr int kNestingLimit = 32;

// Newline is left out because it ends a command, and \r counts as blank so CRLF scripts read like
// LF ones.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isOperator(QChar c)
{
    return QStringLiteral(";&|()<>").contains(c);
}

bool isNameStart(QChar c)
{
    // Letters beyond ASCII start no name, so "$é" reads as a literal "$" followed by text.
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}

bool isNameCharacter(QChar c)
{
    return isNameStart(c) || (c.unicode() < 128 && c.isDigit());
}

// Reserved words that open or close a compound command: at a command
// position they are no command, and the command follows them.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {"if", "then", "else", "elif", "fi", "do", "done",
                                        "while", "until", "!", "{", "}"};
    return words;
}

// The word's text when it is one piece of unquoted text, else nothing.
QString plain(const Word &word)
{
    // A word with any quoting, parameter or several parts gives empty text, so `ex"ec"` never
    // matches "exec", a reserved word or an option.
    if (word.size() == 1 && word.first().kind == Part::Kind::Text && !word.first().quoted)
        return word.first().text;
    return {};
}

// Reads commands from one position of a script: the whole of it, or the
// inside of a $( … ) up to its closing parenthesis.
class Reader {
public:
    // m_s is a reference: the script must outlive the reader, and nested readers share the same
    // text.
    Reader(const QString &script, qsizetype from, int nesting) : m_s(script), m_i(from), m_nesting(nesting) {}

    // Reads up to the end, or with `closing` up to the parenthesis that
    // closes the substitution (position() is then just after it).
    void run(bool closing);
    qsizetype position() const { return m_i; }
    const QList<Command> &commands() const { return m_commands; }

private:
    struct HereDocument {
        QString delimiter;
        bool stripsTabs = false;
    };

    // Past the end it gives a null QChar, so look-ahead comparisons are simply false at the
    // script's end.
    QChar at(qsizetype index) const { return index < m_s.size() ? m_s.at(index) : QChar(); }
    void endCommand();
    void addWord(const Word &word);
    void skipBlanks();
    void redirection();
    void skipHereDocuments();
    Word readWord();
    void readDoubleQuoted(Word &word);
    void readDollar(Word &word, bool quoted);
    void readBackticks(Word &word, bool quoted);
    qsizetype closingParenthesis(qsizetype from) const;

    const QString &m_s;
    qsizetype m_i;
    int m_nesting;
    QList<Command> m_commands;
    Command m_current;
    // Here-documents noted on the current line, in order; their bodies are skipped at the next
    // newline.
    QList<HereDocument> m_hereDocuments;
    // Open case commands; ";;" only switches to patterns while this is positive.
    int m_cases = 0;
    bool m_caseHead = false; // between "case" and "in"
    bool m_patterns = false; // reading a case's patterns, up to their ")"
    // Open "(" outside patterns; while positive, a ")" closes one of these rather than the
    // enclosing substitution.
    int m_subshells = 0;
};

void addText(Word &word, const QString &text, bool quoted)
{
    if (text.isEmpty())
        return;
    // Adjacent text of the same quoting merges: ab'cd' gives unquoted "ab" and quoted "cd", two
    // parts.
    if (!word.isEmpty() && word.last().kind == Part::Kind::Text && word.last().quoted == quoted)
        word.last().text += text;
    else
        word.append(Part{Part::Kind::Text, text, quoted});
}

void Reader::run(bool closing)
{
    const qsizetype size = m_s.size();
    while (m_i < size) {
        const QChar c = m_s.at(m_i);
        const QChar next = at(m_i + 1);
        if (isBlank(c)) {
            ++m_i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('\n')) {
            m_i += 2;
        } else if (c == QLatin1Char('\n')) {
            // The command ends before the bodies are skipped, because here-document bodies begin
            // on the line after the one that noted them.
            endCommand();
            ++m_i;
            skipHereDocuments();
        } else if (c == QLatin1Char('#')) {
            while (m_i < size && m_s.at(m_i) != QLatin1Char('\n'))
                ++m_i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            redirection();
        } else if (c == QLatin1Char('&') && next == QLatin1Char('>')) {
            ++m_i;
            redirection();
        } else if (c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|')) {
            // ";;", ";&" and ";;&" end a case's branch: its patterns follow.
            const bool endsBranch = c == QLatin1Char(';') && (next == QLatin1Char(';') || next == QLatin1Char('&'));
            ++m_i;
            // Runs such as "&&", "||" and "|&" are consumed as one separator.
            while (m_i < size && (m_s.at(m_i) == QLatin1Char(';') || m_s.at(m_i) == QLatin1Char('&')
                                  || m_s.at(m_i) == QLatin1Char('|')))
                ++m_i;
            endCommand();
            // Outside an open case, a ";;" just ends a command.
            if (endsBranch && m_cases > 0)
                m_patterns = true;
        } else if (c == QLatin1Char('(')) {
            endCommand();
            ++m_i;
            // Inside patterns, "(" is a pattern's optional opening and not a subshell.
            if (!m_patterns)
                ++m_subshells;
        } else if (c == QLatin1Char(')')) {
            endCommand();
            ++m_i;
            // A ")" ends patterns first, then an open subshell, and only then the substitution; at
            // top level without either it is passed over.
            if (m_patterns)
                m_patterns = false;
            else if (m_subshells > 0)
                --m_subshells;
            else if (closing)
                return;
        } else {
            const Word word = readWord();
            // The descriptor of a redirection ("2>/dev/null").
            const QString text = plain(word);
            // Only digits directly followed by < or > form a descriptor: "2>/dev/null" drops "2",
            // but "2 >x" keeps "2" as a word.
            bool descriptor = !text.isEmpty() && (at(m_i) == QLatin1Char('<') || at(m_i) == QLatin1Char('>'));
            for (const QChar digit : text)
                descriptor = descriptor && digit.unicode() < 128 && digit.isDigit();
            if (!descriptor)
                addWord(word);
        }
    }
    // Flushes a last command that has no newline after it, or a substitution whose ")" never came.
    endCommand();
}

void Reader::endCommand()
{
    if (!m_current.isEmpty())
        m_commands.append(m_current);
    m_current.clear();
}

void Reader::addWord(const Word &word)
{
    const QString text = plain(word);
    // In patterns every word is dropped until esac; a ")" also ends them, in run.
    if (m_patterns) {
        if (text == QLatin1String("esac")) {
            m_patterns = false;
            --m_cases;
        }
        return;
    }
    // The word cased on is dropped until "in" starts the patterns.
    if (m_caseHead) {
        if (text == QLatin1String("in")) {
            m_caseHead = false;
            m_patterns = true;
        }
        return;
    }
    // Reserved words count only at command position: "echo if" keeps "if" as an argument.
    if (m_current.isEmpty()) {
        if (text == QLatin1String("case")) {
            ++m_cases;
            m_caseHead = true;
            return;
        }
        if (text == QLatin1String("esac")) {
            // Clamped so that an esac with no case never makes the count negative.
            m_cases = std::max(0, m_cases - 1);
            return;
        }
        if (reservedWords().contains(text))
            return;
    }
    m_current.append(word);
}

void Reader::skipBlanks()
{
    while (m_i < m_s.size() && isBlank(m_s.at(m_i)))
        ++m_i;
}

// A redirection and its target, which is neither a command nor an argument;
// "<<" also notes the here-document whose body follows the line.
void Reader::redirection()
{
    const QChar first = m_s.at(m_i);
    // A "<<<" here-string has no body: its word is read and dropped.
    if (first == QLatin1Char('<') && at(m_i + 1) == QLatin1Char('<')) {
        if (at(m_i + 2) == QLatin1Char('<')) {
            m_i += 3;
            skipBlanks();
            readWord();
            return;
        }
        m_i += 2;
        // "<<-" strips leading tabs from body lines before they are compared with the delimiter.
        const bool stripsTabs = at(m_i) == QLatin1Char('-');
        if (stripsTabs)
            ++m_i;
        skipBlanks();
        QString delimiter;
        // The delimiter joins the parts' text with quotes removed, so <<'EOF' and <<EOF both end
        // at a line "EOF".
        for (const Part &part : readWord())
            delimiter += part.text;
        m_hereDocuments.append({delimiter, stripsTabs});
        return;
    }
    ++m_i;
    const QChar second = at(m_i);
    // Two-character operators consume their second character. For "2>&1", "2" is dropped as a
    // descriptor, ">&" is consumed, and "1" is read and dropped as the target.
    if (second == QLatin1Char('>') || second == QLatin1Char('&') || (first == QLatin1Char('>') && second == QLatin1Char('|'))
        || (first == QLatin1Char('<') && second == QLatin1Char('>')))
        ++m_i;
    skipBlanks();
    if (m_i < m_s.size() && !isOperator(m_s.at(m_i)) && m_s.at(m_i) != QLatin1Char('\n'))
        readWord();
}

void Reader::skipHereDocuments()
{
    // The list is emptied before skipping, so bodies are skipped in the order they were noted and
    // none twice.
    for (const HereDocument &document : std::exchange(m_hereDocuments, {})) {
        while (m_i < m_s.size()) {
            qsizetype end = m_s.indexOf(QLatin1Char('\n'), m_i);
            if (end < 0)
                end = m_s.size();
            QStringView line = QStringView(m_s).mid(m_i, end - m_i);
            // m_i moves past the newline, clamped at the end, so a body without its delimiter
            // takes the rest of the script.
            m_i = std::min(end + 1, m_s.size());
            while (document.stripsTabs && line.startsWith(QLatin1Char('\t')))
                line = line.mid(1);
            // The trailing \r is dropped so that a CRLF delimiter line still matches.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line == document.delimiter)
                break;
        }
    }
}

Word Reader::readWord()
{
    Word word;
    const qsizetype size = m_s.size();
    while (m_i < size) {
        const QChar c = m_s.at(m_i);
        // The word stops at any operator, so "a;b" gives "a" and run then handles ";".
        if (isBlank(c) || c == QLatin1Char('\n') || isOperator(c))
            break;
        if (c == QLatin1Char('\\')) {
            // A backslash-newline adds nothing, and neither does a backslash that is the script's
            // last character.
            if (at(m_i + 1) != QLatin1Char('\n') && m_i + 1 < size)
                addText(word, m_s.at(m_i + 1), true);
            m_i += 2;
        } else if (c == QLatin1Char('\'')) {
            // An unterminated single quote takes the rest of the script as quoted text.
            qsizetype end = m_s.indexOf(QLatin1Char('\''), m_i + 1);
            if (end < 0)
                end = size;
            addText(word, m_s.mid(m_i + 1, end - m_i - 1), true);
            m_i = end + 1;
        } else if (c == QLatin1Char('"')) {
            ++m_i;
            readDoubleQuoted(word);
        } else if (c == QLatin1Char('$')) {
            readDollar(word, false);
        } else if (c == QLatin1Char('`')) {
            readBackticks(word, false);
        } else if (c == QLatin1Char('~')
                   && (word.isEmpty()
                       || (word.last().kind == Part::Kind::Text && !word.last().quoted
                           && (word.last().text.endsWith(QLatin1Char('=')) || word.last().text.endsWith(QLatin1Char(':')))))) {
            word.append(Part{Part::Kind::Home, QStringLiteral("~"), false});
            ++m_i;
        } else {
            addText(word, c, false);
            ++m_i;
        }
    }
    return word;
}

void Reader::readDoubleQuoted(Word &word)
{
    const qsizetype size = m_s.size();
    while (m_i < size && m_s.at(m_i) != QLatin1Char('"')) {
        const QChar c = m_s.at(m_i);
        if (c == QLatin1Char('\\') && m_i + 1 < size && QStringLiteral("$`\"\\\n").contains(m_s.at(m_i + 1))) {
            if (m_s.at(m_i + 1) != QLatin1Char('\n'))
                addText(word, m_s.at(m_i + 1), true);
            m_i += 2;
        } else if (c == QLatin1Char('$')) {
            readDollar(word, true);
        } else if (c == QLatin1Char('`')) {
            readBackticks(word, true);
        } else {
            addText(word, c, true);
            ++m_i;
        }
    }
    // Steps past the closing quote.
    ++m_i;
}

// Where the parenthesis that closes the one before `from` is, counting
// parentheses alone: for arithmetic, and for substitutions too deep to read.
qsizetype Reader::closingParenthesis(qsizetype from) const
{
    int depth = 1;
    for (qsizetype i = from; i < m_s.size(); ++i) {
        if (m_s.at(i) == QLatin1Char('('))
            ++depth;
        else if (m_s.at(i) == QLatin1Char(')') && --depth == 0)
            return i;
    }
    // Without a match, the script's end stands in for the closing parenthesis.
    return m_s.size();
}

void Reader::readDollar(Word &word, bool quoted)
{
    const QChar next = at(m_i + 1);
    if (next == QLatin1Char('(') && at(m_i + 2) == QLatin1Char('(')) {
        // Arithmetic: a number, never a path.
        const qsizetype end = closingParenthesis(m_i + 2);
        word.append(Part{Part::Kind::Parameter, m_s.mid(m_i, end + 1 - m_i), quoted});
        m_i = std::min(end + 1, m_s.size());
    } else if (next == QLatin1Char('(')) {
        const qsizetype from = m_i + 2;
        qsizetype end = 0;
        if (m_nesting < kNestingLimit) {
            // The inner reader starts after "$(" and stops just after its matching ")". Its
            // commands are discarded, and only its position is used.
            Reader inner(m_s, from, m_nesting + 1);
            inner.run(true);
            end = inner.position();
        } else {
            // Past kNestingLimit the substitution is skipped by counting parentheses alone.
            end = std::min(closingParenthesis(from) + 1, m_s.size());
        }
        // `end` is just after the closing parenthesis, or the script's end.
        const qsizetype length = (end > from && m_s.at(end - 1) == QLatin1Char(')') ? end - 1 : end) - from;
        word.append(Part{Part::Kind::Substitution, m_s.mid(from, length), quoted});
        m_i = end;
    } else if (next == QLatin1Char('{')) {
        qsizetype i = m_i + 2;
        int depth = 1;
        while (i < m_s.size()) {
            const QChar c = m_s.at(i);
            // Escaped characters and quoted stretches are skipped, so braces inside them do not
            // change the depth.
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype end = m_s.indexOf(c, i + 1);
                i = end < 0 ? m_s.size() : end + 1;
                continue;
            }
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}') && --depth == 0)
                break;
            ++i;
        }
        word.append(Part{Part::Kind::Parameter, m_s.mid(m_i + 2, i - m_i - 2), quoted});
        m_i = std::min(i + 1, m_s.size());
    } else if (next == QLatin1Char('\'') && !quoted) {
        // $'…': text with backslash escapes.
        QString text;
        qsizetype i = m_i + 2;
        while (i < m_s.size() && m_s.at(i) != QLatin1Char('\'')) {
            if (m_s.at(i) == QLatin1Char('\\') && i + 1 < m_s.size()) {
                const QChar escaped = m_s.at(i + 1);
                // Only \n and \t are translated; any other escape gives the escaped character, so
                // \x41 gives "x41".
                text += escaped == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                        : escaped == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                                      : escaped;
                i += 2;
            } else {
                text += m_s.at(i++);
            }
        }
        addText(word, text, true);
        m_i = std::min(i + 1, m_s.size());
    } else if (next == QLatin1Char('"') && !quoted) {
        // Only the "$" is skipped; readWord then reads the double-quoted text as usual.
        ++m_i; // $"…" reads as "…"
    } else if (isNameStart(next)) {
        qsizetype end = m_i + 1;
        while (end < m_s.size() && isNameCharacter(m_s.at(end)))
            ++end;
        word.append(Part{Part::Kind::Parameter, m_s.mid(m_i + 1, end - m_i - 1), quoted});
        m_i = end;
    } else if (!next.isNull() && ((next.unicode() < 128 && next.isDigit()) || QStringLiteral("@*#?$!-").contains(next))) {
        word.append(Part{Part::Kind::Parameter, QString(next), quoted});
        m_i += 2;
    } else {
        // A "$" that starts nothing, as before "/" or at a word's end, is literal text.
        addText(word, QStringLiteral("$"), quoted);
        ++m_i;
    }
}

void Reader::readBackticks(Word &word, bool quoted)
{
    QString inner;
    qsizetype i = m_i + 1;
    while (i < m_s.size() && m_s.at(i) != QLatin1Char('`')) {
        if (m_s.at(i) == QLatin1Char('\\') && i + 1 < m_s.size()
            && (QStringLiteral("`$\\").contains(m_s.at(i + 1)) || (quoted && m_s.at(i + 1) == QLatin1Char('"')))) {
            inner += m_s.at(i + 1);
            i += 2;
            continue;
        }
        inner += m_s.at(i++);
    }
    // Unlike $( … ), the inner text is not read for commands here; an unterminated backtick takes
    // the rest of the script.
    word.append(Part{Part::Kind::Substitution, inner, quoted});
    m_i = std::min(i + 1, m_s.size());
}

} // namespace

QList<Command> read(const QString &script)
{
    // closing is false at top level, so an unmatched ")" never ends the reading early.
    Reader reader(script, 0, 0);
    reader.run(false);
    return reader.commands();
}

} // namespace ShellCommands
