#pragma once

#include <QHash>
#include <QString>
#include <string>
#include <vector>

// The environment every child process gets: the program's own, with the
// Homebrew directories added to PATH and a UTF-8 locale guaranteed.
class ChildEnvironment {
public:
    using Variables = QHash<QString, QString>;

    // The process-wide environment, computed once on first use.
    static const ChildEnvironment &shared();

    // The child environment derived from `inherited`: missing Homebrew
    // directories go in front of PATH, and LANG / LC_CTYPE get `locale` when
    // absent or empty. Everything else passes unchanged.
    static Variables derive(Variables inherited, const QString &locale);
    // "en_US.UTF-8" when that locale exists on this machine, else "C.UTF-8".
    static QString defaultLocale();
    // PATH split at ":", empty pieces dropped.
    static QStringList searchDirectories(const Variables &variables);

    const Variables &variables() const { return m_variables; }
    // NUL-terminated "NAME=value" entries ending in a null pointer, for spawning.
    char *const *block() const { return m_pointers.data(); }

private:
    explicit ChildEnvironment(Variables variables);

    Variables m_variables;
    std::vector<std::string> m_entries;
    std::vector<char *> m_pointers;
};
