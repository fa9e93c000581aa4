#pragma once

#include <QString>

#include <optional>

// Whether bubblewrap makes the engines' sandbox on this machine. It is looked
// up along the child search path and started once with a trivial command in
// the namespaces the sandbox uses (user, process, network): a container
// without user namespaces fails there, as the engines' runs would.
namespace BubblewrapCheck {

// Why bubblewrap makes no sandbox ("bubblewrap (bwrap) is not installed",
// "bubblewrap cannot start here: setting up uid map: Permission denied"), or
// nothing when it makes one. Asked now, of `program` (a name along the search
// path, or a path).
// The problem named when no bubblewrap is found.
QString notInstalled();

std::optional<QString> problem(const QString &program = QStringLiteral("bwrap"));

} // namespace BubblewrapCheck
