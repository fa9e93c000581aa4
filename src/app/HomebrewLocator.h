#pragma once

#include "app/ModelDependencies.h"

#include <QString>
#include <chrono>
#include <optional>
#include <stop_token>

// Finds Homebrew's `brew`: the usual install places first, then the user's
// login shell (whose profile may set PATH). Any failure answers none.
class HomebrewLocator {
public:
    using RunCommand = decltype(ModelDependencies::runCommand);

    HomebrewLocator(QString loginShell, RunCommand runCommand, std::chrono::milliseconds timeout);

    std::optional<QString> locate(std::stop_token stopToken) const;

    // The places tried before the login shell, in order.
    static const QStringList &usualLocations();

private:
    QString m_loginShell;
    RunCommand m_runCommand;
    std::chrono::milliseconds m_timeout;
};
