#pragma once

#include <QList>
#include <QString>

// The simple commands a POSIX shell script runs, as far as its words tell
// without running anything: what follows a command position (the start of a
// line, after ; & && || |, then, do, else, a subshell's parenthesis) up to
// the next operator. Comments, here-document bodies, redirections and their
// targets, and the patterns of a case are left out; reserved words that open
// or close a compound command are dropped. Not a full shell grammar: enough
// to tell a wrapper script's commands from its messages and comments.
namespace ShellCommands {

// One piece of a word: literal text (quotes removed), an unquoted ~ (the home
// folder), a parameter ("0", "DIR", "BASH_SOURCE[0]%/*": what stands inside
// ${…}), or a command substitution (the script text between $( and ) or
// between backticks).
struct Part {
    enum class Kind { Text, Home, Parameter, Substitution };
    Kind kind = Kind::Text;
    QString text;
    bool quoted = false;

    bool operator==(const Part &) const = default;
};

using Word = QList<Part>;
using Command = QList<Word>;

// The commands of `script`, in the order they appear. Those inside a command
// substitution stay in that substitution's text.
QList<Command> read(const QString &script);

} // namespace ShellCommands
