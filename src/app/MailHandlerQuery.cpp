/*
 * Reports a mailto: handler only when xdg-mime exits with 0 within the limit and prints a
 * non-empty name; a thrown std::exception counts as no handler.
 */
#include "app/MailHandlerQuery.h"

bool MailHandlerQuery::hasHandler() const
{
    try {
        const CommandResult result = m_runCommand(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")},
            std::chrono::duration<double>(m_timeout).count(), {}, {}, {});
        return result.exitCode == 0 && !result.timedOut && !result.output.trimmed().isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}
