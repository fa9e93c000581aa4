#pragma once

#include <QHash>
#include <QString>
#include <string>
#include <vector>

// The environment a child process gets. Engines that work on a user's file
// get a cleared one: the search path and a UTF-8 locale, plus what their step
// adds (a private HOME and TMPDIR, an engine's own settings), so nothing of
// the user's environment (tokens, keys) can reach a converted file. The
// shells that look tools up and install them get the user's own environment,
// which their profiles, package managers and proxies need.
class ChildEnvironment {
public:
    using Variables = QHash<QString, QString>;

    // The user's environment with the Homebrew directories added to PATH and
    // a UTF-8 locale guaranteed; computed once on first use.
    static const ChildEnvironment &user();
    // Only PATH, LANG, LC_CTYPE and PERL5LIB of user(); computed once on first use.
    static const ChildEnvironment &engine();
    // engine() with `variables` added (replacing any of the same name).
    static ChildEnvironment engineWith(const Variables &variables);
    // engine() with HOME and TMPDIR in `folder`, a private folder of the run.
    static ChildEnvironment engineAt(const QString &folder);

    // The child environment derived from `inherited`: missing Homebrew
    // directories go in front of PATH, and LANG / LC_CTYPE get `locale` when
    // absent or empty. Everything else passes unchanged.
    static Variables derive(Variables inherited, const QString &locale);
    // The variables of `derived` that an engine may see.
    static Variables confine(const Variables &derived);
    // "en_US.UTF-8" when that locale exists on this machine, else "C.UTF-8".
    static QString defaultLocale();
    // PATH split at ":", empty pieces dropped.
    static QStringList searchDirectories(const Variables &variables);

    explicit ChildEnvironment(Variables variables);
    ChildEnvironment(const ChildEnvironment &other) : ChildEnvironment(other.m_variables) {}
    ChildEnvironment &operator=(const ChildEnvironment &) = delete;

    const Variables &variables() const { return m_variables; }
    // NUL-terminated "NAME=value" entries ending in a null pointer, for spawning.
    char *const *block() const { return m_pointers.data(); }

private:
    Variables m_variables;
    std::vector<std::string> m_entries;
    std::vector<char *> m_pointers;
};
