#pragma once

#include "app/TerminalInstallTracker.h"

#include <QString>
#include <QStringList>
#include <optional>

// Reads a Terminal install's status files, one poll at a time. A file that is
// missing or unreadable is skipped for that poll; the log is followed from
// where the previous poll stopped.
class TerminalInstallProgress {
public:
    struct Poll {
        std::optional<QString> status;                  // status.txt, when not blank
        std::optional<std::pair<int, int>> progress;    // progress.txt as step and total
        QStringList newLogLines;                        // what install.log gained
    };

    explicit TerminalInstallProgress(TerminalInstallTracker tracker) : m_tracker(std::move(tracker)) {}

    Poll poll();
    bool isDone() const;
    // The script's exit status text; "1" when it cannot be read.
    QString exitText() const;

    // "<a>/<b>" with both whole numbers, else none.
    static std::optional<std::pair<int, int>> parseProgress(const QString &text);
    // Splits at every line break, dropping empty pieces.
    static QStringList splitLines(const QString &text);

    const TerminalInstallTracker &tracker() const { return m_tracker; }

private:
    TerminalInstallTracker m_tracker;
    qint64 m_logOffset = 0;  // bytes of install.log already delivered
};
