#pragma once

#include <QString>

// Remembers the outputs being written under a hidden name beside their
// destination (".Velmora-<UUID>.<extension>"), so that what a run killed in
// the middle of a conversion left there is removed at the next start.
//
// Each staged output has a record of its own in the cache folder, locked by
// the process while its conversion runs: a record that another process can
// lock belongs to no running Velmora. Only a name of that pattern, owned by
// this user, is ever removed through a record.
class StagingJournal {
public:
    // Records `staged` before anything is written there. Best effort: when
    // the cache folder cannot be written, only the clean-up is lost.
    explicit StagingJournal(const QString &staged);
    // Forgets it: the conversion has placed or removed its output by now.
    ~StagingJournal();
    StagingJournal(const StagingJournal &) = delete;
    StagingJournal &operator=(const StagingJournal &) = delete;

    // Removes what the records of ended runs name, and those records.
    static void removeLeftovers();

    // The folder of the records.
    static QString folder();

private:
    QString m_record;
    int m_fd = -1;
};
