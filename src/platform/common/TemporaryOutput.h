#pragma once

#include <QString>

// A temporary file name beside a destination: written by a library that
// takes a path, then renamed over the destination when complete. Removed on
// destruction unless committed, so a failure never leaves a partial file.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const QString &destination);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    const QString &path() const { return m_path; }
    // Renames the temporary file to the destination; false (and `error`) on failure.
    bool commit(QString *error = nullptr);

private:
    QString m_destination;
    QString m_path;
    bool m_committed = false;
};
