#pragma once

#include <QList>
#include <QString>

// What a script standing in for an engine (a user's ~/bin/pandoc that starts
// the real one) runs by path, read from its text without running it: the
// interpreter of its shebang and, for a shell script, what its commands run,
// read in or give an interpreter by a path the text settles. A path settles
// when it is written out, or built from the script's own path ("$0",
// BASH_SOURCE, "$(dirname "$0")", "${0%/*}", "$(cd … && pwd)", readlink -f)
// and variables set from those; never through the home folder ($HOME, ~) or
// a variable the script does not set. Comments, messages, here-documents and
// the arguments of other commands are not read.
namespace WrapperScript {

struct Run {
    enum class Kind {
        Program,     // an executable file it runs
        ShellScript, // a file it gives a shell to run
        File,        // a file it reads in (".", source) or gives another interpreter
    };
    QString path; // absolute, as the script names it
    Kind kind = Kind::Program;

    bool operator==(const Run &) const = default;
};

// What the file at `path`, started by that path, runs: its interpreter when
// it starts with "#!", and, when it is a shell script (its interpreter a
// shell, or `asShell`: a shell was given the file), what its commands run.
// Only files that exist are named: programs executable, the others regular
// files.
QList<Run> runs(const QString &path, bool asShell = false);

} // namespace WrapperScript
