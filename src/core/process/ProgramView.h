#pragma once

#include <QStringList>

// What an engine's sandbox shows of the program it starts. A program of the
// system's folders is there anyway; one from Homebrew brings its whole
// prefix, read-only; one the user chose elsewhere brings only itself,
// read-only, under its real path and the path it is started by. A script
// brings what it runs by path as far as its text settles it (see
// WrapperScript), each followed in turn to a few levels, never its folder as
// such, and never a file it reads in from the home folder itself.
namespace ProgramView {

// bubblewrap's arguments that show `executable` and what it runs.
QStringList arguments(const QString &executable);

} // namespace ProgramView
