#pragma once

#include <QString>
#include <cstdint>

// The outcome of one external program.
struct CommandResult {
    int32_t exitCode = 0;  // exit status, or 128 + signal number
    QString output;        // standard output, UTF-8 repaired, trimmed
    QString error;         // standard error, the same
    bool timedOut = false;

    bool operator==(const CommandResult &) const = default;
};
