#include "core/process/WrapperScript.h"

#include "core/process/ShellCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace WrapperScript {

namespace {

using ShellCommands::Command;
using ShellCommands::Part;
using ShellCommands::Word;

// The first bytes of a script: a wrapper says what it runs well before.
constexpr qint64 kTextLimit = 64 * 1024;
// The paths one word or variable may stand for (a variable set in both
// branches of an if holds both); past it the word counts as unknown.
constexpr qsizetype kValueLimit = 16;
// Files read in and substitutions inside one another.
constexpr int kNestingLimit = 8;
// Files one script may bring.
constexpr qsizetype kRunLimit = 64;

// The paths a word may stand for; nothing when its text does not settle it.
using Values = std::optional<QStringList>;

const QSet<QString> &shells()
{
    static const QSet<QString> names = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"};
    return names;
}

// Interpreters that are given a script file as their first argument.
const QSet<QString> &interpreters()
{
    static const QSet<QString> names = {"python", "python3", "perl", "ruby", "node"};
    return names;
}

QString plain(const Word &word)
{
    if (word.size() == 1 && word.first().kind == Part::Kind::Text && !word.first().quoted)
        return word.first().text;
    return {};
}

QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// What dirname(1) prints.
QString folderOf(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    path.truncate(slash);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// A path as written and, when links lead elsewhere, where they lead: the
// script may take either, and so may a shell asked for a physical path.
QStringList withLinksResolved(const QStringList &paths)
{
    QStringList resolved;
    for (const QString &path : paths) {
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        resolved << QDir::cleanPath(path);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            resolved << canonical;
    }
    resolved.removeDuplicates();
    return resolved;
}

// Words after `from` that are not options.
QList<Word> operands(const Command &command, qsizetype from)
{
    QList<Word> found;
    bool options = true;
    for (qsizetype i = from; i < command.size(); ++i) {
        const QString text = plain(command.at(i));
        if (options && text == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && text.startsWith(QLatin1Char('-')) && text.size() > 1)
            continue;
        found << command.at(i);
    }
    return found;
}

bool hasOption(const Command &command, const QStringList &options)
{
    for (const Word &word : command)
        if (options.contains(plain(word)))
            return true;
    return false;
}

// The analysis of one started script and what it reads in.
class Analysis {
public:
    explicit Analysis(const QString &path) : m_zero(path), m_source(path) {}

    void script(const QString &text);
    const QList<Run> &runs() const { return m_runs; }
    void add(const QString &path, Run::Kind kind);

private:
    void command(const Command &command);
    void subshell(const QString &text);
    void readIn(const QString &path);
    bool assign(const Word &word);
    Values values(const Word &word) const;
    Values parameter(const QString &text) const;
    Values substitution(const QString &text) const;
    QStringList paths(const Word &word, bool program = true) const;
    void interpreted(const QString &interpreter, const Command &command, qsizetype from);

    QString m_zero;   // $0
    QString m_source; // BASH_SOURCE: the file being read, which "." changes
    QHash<QString, QStringList> m_variables; // the paths a variable may hold; unknown when absent
    QStringList m_folder; // the working folder after a cd; unknown while empty
    int m_nesting = 0;
    QList<Run> m_runs;
};

void Analysis::add(const QString &path, Run::Kind kind)
{
    const QFileInfo info(path);
    const bool fits = kind == Run::Kind::Program ? info.isFile() && info.isExecutable() : info.isFile();
    const Run run{QDir::cleanPath(path), kind};
    if (fits && m_runs.size() < kRunLimit && !m_runs.contains(run))
        m_runs << run;
}

void Analysis::script(const QString &text)
{
    for (const Command &each : ShellCommands::read(text))
        command(each);
}

// A command substitution: what it runs counts, what it sets stays inside.
void Analysis::subshell(const QString &text)
{
    if (m_nesting >= kNestingLimit)
        return;
    const auto variables = m_variables;
    const auto folder = m_folder;
    ++m_nesting;
    script(text);
    --m_nesting;
    m_variables = variables;
    m_folder = folder;
}

// A file read in by "." or source: its settings and commands are the
// script's own.
void Analysis::readIn(const QString &path)
{
    if (m_nesting >= kNestingLimit)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString source = std::exchange(m_source, path);
    ++m_nesting;
    script(QString::fromUtf8(file.read(kTextLimit)));
    --m_nesting;
    m_source = source;
}

// NAME=value: the paths it may now hold are added to those it held, so that
// each branch's value counts.
bool Analysis::assign(const Word &word)
{
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(\\+?)="));
    if (word.isEmpty() || word.first().kind != Part::Kind::Text || word.first().quoted)
        return false;
    const QRegularExpressionMatch match = assignment.match(word.first().text);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1);
    if (!match.captured(2).isEmpty())
        return true; // appended to: a list of words, not one path
    Word value = word;
    value.first().text.remove(0, match.capturedLength(0));
    if (const Values found = values(value)) {
        QStringList &held = m_variables[name];
        for (const QString &path : *found)
            if (!held.contains(path) && held.size() < kValueLimit)
                held << path;
    }
    return true;
}

Values Analysis::values(const Word &word) const
{
    QStringList combined = {QString()};
    for (const Part &part : word) {
        Values pieces;
        switch (part.kind) {
        case Part::Kind::Text:
            pieces = QStringList{part.text};
            break;
        case Part::Kind::Home:
            return std::nullopt;
        case Part::Kind::Parameter:
            pieces = parameter(part.text);
            break;
        case Part::Kind::Substitution:
            pieces = substitution(part.text);
            break;
        }
        if (!pieces || pieces->isEmpty() || combined.size() * pieces->size() > kValueLimit)
            return std::nullopt;
        QStringList next;
        for (const QString &head : combined)
            for (const QString &tail : *pieces)
                next << head + tail;
        combined = next;
    }
    combined.removeDuplicates();
    return combined;
}

// $0, $NAME, ${BASH_SOURCE[0]}, and "%/*" after one of them (its folder).
Values Analysis::parameter(const QString &text) const
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*|0)(\\[0\\])?(%/\\*)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    QStringList found;
    if (name == QLatin1String("0"))
        found = {m_zero};
    else if (name == QLatin1String("BASH_SOURCE"))
        found = {m_source};
    else if (name == QLatin1String("HOME") || !m_variables.contains(name))
        return std::nullopt;
    else
        found = m_variables.value(name);
    if (!match.captured(3).isEmpty())
        for (QString &path : found)
            path.truncate(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
    return found;
}

// The few substitutions that find a folder: dirname, readlink -f, realpath,
// pwd, and "cd … && pwd".
Values Analysis::substitution(const QString &text) const
{
    const QList<Command> commands = ShellCommands::read(text);
    if (commands.isEmpty())
        return std::nullopt;
    const Command &first = commands.first();
    const QString program = plain(first.first());
    const QList<Word> arguments = operands(first, 1);
    if (commands.size() == 1 && program == QLatin1String("dirname") && arguments.size() == 1) {
        Values found = values(arguments.first());
        if (found)
            for (QString &path : *found)
                path = folderOf(path);
        return found;
    }
    if (commands.size() == 1 && arguments.size() == 1
        && (program == QLatin1String("realpath")
            || (program == QLatin1String("readlink")
                && hasOption(first, {"-f", "-e", "-m", "--canonicalize", "--canonicalize-existing"})))) {
        const Values found = values(arguments.first());
        return found ? Values(withLinksResolved(*found)) : std::nullopt;
    }
    if (commands.size() == 1 && program == QLatin1String("pwd") && !m_folder.isEmpty())
        return withLinksResolved(m_folder);
    if (commands.size() == 2 && program == QLatin1String("cd") && arguments.size() == 1
        && plain(commands.at(1).first()) == QLatin1String("pwd")) {
        const Values found = values(arguments.first());
        return found ? Values(withLinksResolved(*found)) : std::nullopt;
    }
    return std::nullopt;
}

// The absolute paths a word names as a file. A path that does not start
// with a slash lies in the working folder; a program's name without a slash
// is looked up along the search path instead (`program`).
QStringList Analysis::paths(const Word &word, bool program) const
{
    QStringList found;
    const Values written = values(word);
    if (!written)
        return found;
    for (const QString &path : *written) {
        if (path.isEmpty() || (program && !path.contains(QLatin1Char('/'))))
            continue;
        if (path.startsWith(QLatin1Char('/')))
            found << QDir::cleanPath(path);
        else
            for (const QString &folder : m_folder)
                found << QDir::cleanPath(folder + QLatin1Char('/') + path);
    }
    return found;
}

// An interpreter's script: its first operand (java's after -jar). A shell's
// is read as a shell script; one given as text (-c) names no file.
void Analysis::interpreted(const QString &interpreter, const Command &command, qsizetype from)
{
    qsizetype i = from;
    if (interpreter == QLatin1String("java")) {
        while (i < command.size() && plain(command.at(i)) != QLatin1String("-jar"))
            ++i;
        if (++i < command.size())
            for (const QString &path : paths(command.at(i), false))
                add(path, Run::Kind::File);
        return;
    }
    const bool shell = shells().contains(interpreter);
    const QStringList programAsText = shell ? QStringList{"-c"} : QStringList{"-c", "-m", "-e", "-E", "-p"};
    for (; i < command.size(); ++i) {
        const QString text = plain(command.at(i));
        if (programAsText.contains(text))
            return;
        if (shell && (text == QLatin1String("-o") || text == QLatin1String("+o")))
            ++i;
        else if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+')))
            break;
    }
    if (i >= command.size())
        return;
    for (const QString &path : paths(command.at(i), false))
        add(path, shell ? Run::Kind::ShellScript : Run::Kind::File);
}

void Analysis::command(const Command &command)
{
    // What a substitution in any of its words runs is run first.
    for (const Word &word : command)
        for (const Part &part : word)
            if (part.kind == Part::Kind::Substitution)
                subshell(part.text);

    qsizetype i = 0;
    while (i < command.size() && assign(command.at(i)))
        ++i;
    // Words that run the command after them.
    while (i < command.size()) {
        const QString word = plain(command.at(i));
        if (word == QLatin1String("exec")) {
            for (++i; i < command.size() && plain(command.at(i)).startsWith(QLatin1Char('-'));)
                i += plain(command.at(i)) == QLatin1String("-a") ? 2 : 1;
        } else if (word == QLatin1String("command")) {
            for (++i; i < command.size() && plain(command.at(i)).startsWith(QLatin1Char('-')); ++i)
                if (plain(command.at(i)) == QLatin1String("-v") || plain(command.at(i)) == QLatin1String("-V"))
                    return; // a look-up, not a run
        } else if (word == QLatin1String("env")) {
            for (++i; i < command.size();) {
                const QString option = plain(command.at(i));
                if (option == QLatin1String("-u") || option == QLatin1String("-C"))
                    i += 2;
                else if (option.startsWith(QLatin1Char('-')) || assign(command.at(i)))
                    ++i;
                else
                    break;
            }
        } else if (word == QLatin1String("nice")) {
            for (++i; i < command.size() && plain(command.at(i)).startsWith(QLatin1Char('-'));)
                i += plain(command.at(i)) == QLatin1String("-n") ? 2 : 1;
        } else if (word == QLatin1String("nohup") || word == QLatin1String("time") || word == QLatin1String("builtin")) {
            for (++i; i < command.size() && plain(command.at(i)).startsWith(QLatin1Char('-'));)
                ++i;
        } else {
            break;
        }
    }
    if (i >= command.size())
        return;

    const QString word = plain(command.at(i));
    if (QStringList{"export", "readonly", "local", "declare", "typeset"}.contains(word)) {
        for (++i; i < command.size(); ++i)
            assign(command.at(i));
    } else if (word == QLatin1String("for")) {
        // for NAME in WORDS: NAME holds each of them in turn.
        if (i + 2 >= command.size() || plain(command.at(i + 2)) != QLatin1String("in"))
            return;
        QStringList held = m_variables.value(plain(command.at(i + 1)));
        for (qsizetype each = i + 3; each < command.size(); ++each)
            if (const Values found = values(command.at(each)))
                for (const QString &path : *found)
                    if (!held.contains(path) && held.size() < kValueLimit)
                        held << path;
        if (!held.isEmpty())
            m_variables.insert(plain(command.at(i + 1)), held);
    } else if (word == QLatin1String("cd")) {
        // Where relative paths lead from now on; unknown after "cd" alone
        // (the home folder) or to a folder the text does not settle.
        const QList<Word> folders = operands(command, i + 1);
        m_folder = folders.size() == 1 ? paths(folders.first(), false) : QStringList();
    } else if (word == QLatin1String(".") || word == QLatin1String("source")) {
        if (i + 1 < command.size())
            for (const QString &path : paths(command.at(i + 1))) {
                add(path, Run::Kind::File);
                if (QFileInfo(path).isFile())
                    readIn(path);
            }
    } else {
        QStringList names;
        for (const QString &path : paths(command.at(i))) {
            add(path, Run::Kind::Program);
            names << fileName(path);
        }
        if (!word.isEmpty())
            names << word;
        for (const QString &name : names)
            if (shells().contains(name) || interpreters().contains(name) || name == QLatin1String("java")) {
                interpreted(name, command, i + 1);
                break;
            }
    }
}

} // namespace

QList<Run> runs(const QString &path, bool asShell)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(kTextLimit);
    Analysis analysis(path);
    bool shell = asShell;
    if (text.startsWith("#!")) {
        const QString line = QString::fromUtf8(text.mid(2, text.indexOf('\n') < 0 ? -1 : text.indexOf('\n') - 2));
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (!words.isEmpty() && !asShell) {
            analysis.add(words.first(), Run::Kind::Program);
            QString name = fileName(words.first());
            // "#!/usr/bin/env bash": the program env looks up.
            if (name == QLatin1String("env"))
                for (const QString &word : words.mid(1))
                    if (!word.startsWith(QLatin1Char('-')) && !word.contains(QLatin1Char('='))) {
                        name = fileName(word);
                        break;
                    }
            shell = shells().contains(name);
        }
    } else if (!asShell) {
        return {};
    }
    if (shell)
        analysis.script(QString::fromUtf8(text));
    return analysis.runs();
}

} // namespace WrapperScript
