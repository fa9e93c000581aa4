#pragma once

#include "app/ModelDependencies.h"

#include <chrono>

// Asks the desktop (xdg-mime) whether a program handles mailto: links.
class MailHandlerQuery {
public:
    using RunCommand = decltype(ModelDependencies::runCommand);

    MailHandlerQuery(RunCommand runCommand, std::chrono::milliseconds timeout)
        : m_runCommand(std::move(runCommand)), m_timeout(timeout) {}

    // False on any failure, also when xdg-mime is not installed.
    bool hasHandler() const;

private:
    RunCommand m_runCommand;
    std::chrono::milliseconds m_timeout;
};
