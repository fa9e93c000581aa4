#pragma once

#include <QString>

#include <optional>

// Whether bubblewrap makes the engines' sandbox on this machine. It is looked
// up along the child search path and started with a trivial command in the
// layout every engine gets (SandboxLayout): a container without user
// namespaces, or one where a mount of that layout fails, fails there as the
// engines' runs would.
namespace BubblewrapCheck {

// Why bubblewrap makes no sandbox ("bubblewrap (bwrap) is not installed",
// "bubblewrap cannot start here: setting up uid map: Permission denied"), or
// nothing when it makes one. Asked now, of `program` (a name along the search
// path, or a path).
std::optional<QString> problem(const QString &program = QStringLiteral("bwrap"));

// The problem named when no bubblewrap is found.
QString notInstalled();

// The one answer the engines' sandbox and the engine scan share: the scan
// asks again and keeps what it finds (bubblewrap installed or broken since
// the last scan), every engine run acts on what was kept. Safe from any thread.
std::optional<QString> refresh();
// What the last refresh found; the first call asks when nothing has.
std::optional<QString> current();

} // namespace BubblewrapCheck
