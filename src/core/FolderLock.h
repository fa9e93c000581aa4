#pragma once

#include <QByteArray>
#include <QString>

// Marks a private temporary folder as in use: a lock file beside it
// ("<folder>.lock"), locked for as long as this object lives. However the
// process ends, the lock is freed with it, so the next start tells a folder
// of an ended run (lock free: remove it) from one that a running Velmora
// still works in (lock held), whatever their age. The lock file holds a
// mark, so that a user's file of that name is never taken for one.
class FolderLock {
public:
    // Best effort: when the lock file cannot be made, the folder carries no
    // lock and only its age tells when it is left over.
    explicit FolderLock(const QString &folder);
    // Removes the lock file and frees the lock; the folder is gone by then.
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class State { none, held, free };
    // Whether the lock file at `lockPath` is held by a running process. A
    // link, a file of another user or one without the mark counts as no
    // lock.
    static State stateOf(const QByteArray &lockPath);

    static constexpr char suffix[] = ".lock";

private:
    QByteArray m_path;
    int m_fd = -1;
};
