#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A terminal window that was started: which program it is, the terminals
// tried before it that could not start, and how to ask whether it has ended
// (nothing while it runs; also nothing when that cannot be known).
struct TerminalLaunch {
    QString terminal;
    QStringList failedAttempts;
    std::function<std::optional<int>()> exitCode;
};
