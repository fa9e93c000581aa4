#pragma once

#include <chrono>

// The model's waits, shortened by tests.
struct ModelTiming {
    // Between two reads of the Terminal installer's status files.
    std::chrono::milliseconds installerPollInterval{1500};
    // How long a Terminal install is followed before it counts as timed out.
    std::chrono::milliseconds installerDeadline{std::chrono::seconds(2700)};
    // How long after the terminal program has ended the installer script may
    // take to show that it runs: a terminal that hands its window to a
    // server (gnome-terminal) ends at once, and the server opens the window.
    std::chrono::milliseconds installerStartGrace{std::chrono::seconds(20)};
    // Limit of the login-shell lookup of Homebrew.
    std::chrono::milliseconds homebrewLookupTimeout{std::chrono::seconds(15)};
    // Limit of the mail-handler query.
    std::chrono::milliseconds mailHandlerTimeout{std::chrono::seconds(10)};
};
