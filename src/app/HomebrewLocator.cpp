/*
 * Finds brew by trying fixed install paths for an executable regular file, then by asking the
 * user's login shell for `command -v brew`; any failure, timeout or throw answers none.
 */
#include "app/HomebrewLocator.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isExecutableFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    // stat follows links, so a linked brew counts when its target is a regular file that the user
    // may execute.
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

} // namespace

HomebrewLocator::HomebrewLocator(QString loginShell, RunCommand runCommand, std::chrono::milliseconds timeout)
    : m_loginShell(std::move(loginShell)), m_runCommand(std::move(runCommand)), m_timeout(timeout)
{
}

const QStringList &HomebrewLocator::usualLocations()
{
    static const QStringList locations = {
        QStringLiteral("/opt/homebrew/bin/brew"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"),
        QStringLiteral("/usr/local/bin/brew"),
    };
    return locations;
}

std::optional<QString> HomebrewLocator::locate(std::stop_token stopToken) const
{
    for (const QString &candidate : usualLocations())
        if (isExecutableFile(candidate))
            return candidate;
    // With no runner, only the fixed paths are tried.
    if (!m_runCommand)
        return std::nullopt;
    try {
        const CommandResult result =
            m_runCommand(m_loginShell, {QStringLiteral("-lc"), QStringLiteral("command -v brew")},
                         std::chrono::duration<double>(m_timeout).count(), {}, {}, stopToken);
        if (result.exitCode != 0 || result.timedOut)
            return std::nullopt;
        const QString path = result.output.trimmed();
        // Only an absolute path is taken; any other text the shell printed is refused.
        if (path.startsWith(QLatin1Char('/')))
            return path;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}
