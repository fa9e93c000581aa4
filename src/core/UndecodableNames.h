#pragma once

#include <QString>

#include <optional>

// A file name that is not valid UTF-8 reaches Qt with replacement characters
// (U+FFFD) for its stray bytes, and the text no longer names the file: every
// engine would only report it missing. Such a path is told apart from one
// that holds real replacement characters by whether it names anything.
namespace UndecodableNames {

// The message refusing `path` when a name along it was not valid UTF-8 (the
// file's own name, else the nearest such folder); nothing otherwise.
std::optional<QString> refusal(const QString &path);

} // namespace UndecodableNames
