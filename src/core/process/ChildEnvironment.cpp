/*
 * Builds the environments that children are spawned with. The program's environment is read once
 * and passed through derive to form the user environment. confine then keeps a few of its
 * variables for the engine environment, and engineWith and engineAt copy that and add the
 * variables of one run. Each ChildEnvironment owns a null-terminated array of NAME=value strings
 * ready for spawning.
 */
#include "core/process/ChildEnvironment.h"

#include <QStringList>
#include <clocale>
#include <locale.h>

extern char **environ;

namespace {

const QString kPath = QStringLiteral("PATH");

ChildEnvironment::Variables programEnvironment()
{
    ChildEnvironment::Variables variables;
    // Walks environ up to its null entry. Entries with no name before '=' are skipped, and when a
    // name repeats, its first value stays.
    for (char **entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = text.left(equals);
        if (!variables.contains(name))
            variables.insert(name, text.mid(equals + 1));
    }
    return variables;
}

} // namespace

const ChildEnvironment &ChildEnvironment::user()
{
    static const ChildEnvironment environment(derive(programEnvironment(), defaultLocale()));
    return environment;
}

const ChildEnvironment &ChildEnvironment::engine()
{
    static const ChildEnvironment environment(confine(user().variables()));
    return environment;
}

ChildEnvironment ChildEnvironment::engineWith(const Variables &variables)
{
    Variables combined = engine().variables();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        combined.insert(it.key(), it.value());
    return ChildEnvironment(std::move(combined));
}

ChildEnvironment ChildEnvironment::engineAt(const QString &folder)
{
    return engineWith({{QStringLiteral("HOME"), folder}, {QStringLiteral("TMPDIR"), folder}});
}

ChildEnvironment::Variables ChildEnvironment::confine(const Variables &derived)
{
    // The search path finds the programs an engine starts itself (soffice's
    // launcher script, pandoc's helpers); the locale keeps file names and
    // text UTF-8 (LC_ALL and the other categories stay out, so LC_CTYPE
    // holds); PERL5LIB finds the modules of a msgconvert installed for the user alone.
    Variables confined;
    for (const QString &name : {kPath, QStringLiteral("LANG"), QStringLiteral("LC_CTYPE"), QStringLiteral("PERL5LIB")})
        if (derived.contains(name))
            confined.insert(name, derived.value(name));
    return confined;
}

ChildEnvironment::ChildEnvironment(Variables variables) : m_variables(std::move(variables))
{
    // Entries use the local 8-bit encoding. Pointers are taken only once all entries exist, and
    // because the copy constructor delegates here, a copy never points into another object's
    // strings.
    m_entries.reserve(m_variables.size());
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        m_entries.push_back((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit().toStdString());
    m_pointers.reserve(m_entries.size() + 1);
    for (std::string &entry : m_entries)
        m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
}

ChildEnvironment::Variables ChildEnvironment::derive(Variables inherited, const QString &locale)
{
    static const QStringList homebrewDirectories = {
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/opt/homebrew/sbin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/sbin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/local/sbin"),
    };
    // With no PATH at all, a fixed system search path stands in before the listed directories are
    // added.
    if (!inherited.contains(kPath))
        inherited.insert(kPath, QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    const QStringList pieces = searchDirectories(inherited);
    // Listed directories that are missing go first, then the existing pieces. For
    // PATH=/usr/local/bin:/usr/bin the result is the other five listed directories, then
    // /usr/local/bin:/usr/bin, and empty pieces disappear.
    QStringList path;
    for (const QString &directory : homebrewDirectories)
        if (!pieces.contains(directory))
            path.append(directory);
    path.append(pieces);
    inherited.insert(kPath, path.join(QLatin1Char(':')));

    // value() gives an empty string for an absent name, so absent and empty variables are filled
    // alike.
    for (const QString &name : {QStringLiteral("LANG"), QStringLiteral("LC_CTYPE")})
        if (inherited.value(name).isEmpty())
            inherited.insert(name, locale);
    return inherited;
}

QString ChildEnvironment::defaultLocale()
{
    static const QString locale = [] {
        // Checks whether the locale can be created here and frees it at once. The answer is
        // computed once per process.
        locale_t probe = newlocale(LC_ALL_MASK, "en_US.UTF-8", locale_t(nullptr));
        if (probe == locale_t(nullptr))
            return QStringLiteral("C.UTF-8");
        freelocale(probe);
        return QStringLiteral("en_US.UTF-8");
    }();
    return locale;
}

QStringList ChildEnvironment::searchDirectories(const Variables &variables)
{
    return variables.value(kPath).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}
