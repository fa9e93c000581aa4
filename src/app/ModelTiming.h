#pragma once

#include <chrono>

// The model's waits, shortened by tests.
struct ModelTiming {
    // Between two reads of the Terminal installer's status files.
    std::chrono::milliseconds installerPollInterval{1500};
    // How long a Terminal install is followed before it counts as timed out.
    std::chrono::milliseconds installerDeadline{std::chrono::seconds(2700)};
    // Limit of the login-shell lookup of Homebrew.
    std::chrono::milliseconds homebrewLookupTimeout{std::chrono::seconds(15)};
    // Limit of the mail-handler query.
    std::chrono::milliseconds mailHandlerTimeout{std::chrono::seconds(10)};
};
