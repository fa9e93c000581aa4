#include "converters/engines/EngineSandbox.h"

#include "core/process/CommandRunner.h"
#include "platform/common/WideFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Proxy variables for engines that run outside a sandbox: every request goes
// to a loopback port where nothing listens, so it fails at once.
const QList<QPair<QString, QString>> &offlineProxies()
{
    static const QString nowhere = QStringLiteral("http://127.0.0.1:9");
    static const QList<QPair<QString, QString>> variables = {
        {QStringLiteral("http_proxy"), nowhere},  {QStringLiteral("https_proxy"), nowhere},
        {QStringLiteral("HTTP_PROXY"), nowhere},  {QStringLiteral("HTTPS_PROXY"), nowhere},
        {QStringLiteral("all_proxy"), nowhere},   {QStringLiteral("ALL_PROXY"), nowhere},
        {QStringLiteral("no_proxy"), QString()},  {QStringLiteral("NO_PROXY"), QString()},
    };
    return variables;
}

// Top-level folders of the system that the sandbox shows as they are on the
// machine: real folders read-only, links (merged /usr) as the same links.
const QStringList &systemFolders()
{
    static const QStringList folders = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt"};
    return folders;
}

// What of /etc the engines need: the loader, fonts, alternatives, time zone,
// paper size and LibreOffice's own settings. Accounts and the rest stay out.
const QStringList &systemSettings()
{
    static const QStringList entries = {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/fonts",
                                        "/etc/alternatives", "/etc/localtime", "/etc/papersize", "/etc/libreoffice",
                                        "/etc/mime.types", "/etc/locale.alias", "/var/cache/fontconfig"};
    return entries;
}

const QStringList &homebrewPrefixes()
{
    static const QStringList prefixes = {"/home/linuxbrew/.linuxbrew", "/opt/homebrew"};
    return prefixes;
}

bool isScript(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

QStringList baseArguments()
{
    QStringList arguments;
    for (const QString &folder : systemFolders()) {
        const QFileInfo info(folder);
        if (info.isSymLink())
            arguments << "--symlink" << info.symLinkTarget() << folder;
        else if (info.isDir())
            arguments << "--ro-bind" << folder << folder;
    }
    for (const QString &entry : systemSettings())
        arguments << "--ro-bind-try" << entry << entry;
    arguments << "--proc" << "/proc" << "--dev" << "/dev" << "--tmpfs" << "/tmp";
    // No network and a process namespace of its own, whose /proc shows the
    // sandbox's processes only, never Velmora's; the engine dies with the
    // runner that started it.
    arguments << "--unshare-all" << "--unshare-pid" << "--die-with-parent";
    return arguments;
}

std::optional<QString> bubblewrap()
{
    try {
        return CommandRunner::resolveExecutable(QStringLiteral("bwrap"));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

EngineSandbox::EngineSandbox(QString workFolder) : m_workFolder(std::move(workFolder))
{
    QDir().mkpath(temporaryFolder());
}

bool EngineSandbox::isAvailable()
{
    static const bool available = [] {
        const std::optional<QString> program = bubblewrap();
        if (!program)
            return false;
        try {
            const CommandResult result = CommandRunner::run(
                *program, baseArguments() << "--" << CommandRunner::resolveExecutable(QStringLiteral("true")), 30.0);
            return result.exitCode == 0 && !result.timedOut;
        } catch (...) {
            return false;
        }
    }();
    return available;
}

QString EngineSandbox::temporaryFolder() const
{
    return QDir(m_workFolder).filePath(QStringLiteral("tmp"));
}

void EngineSandbox::addDocument(const QString &path)
{
    const QFileInfo document(path);
    const QString folder = document.absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return;
    // A document stored in the home folder, one holding it or the temporary
    // folder shows the engine only itself.
    if (WideFolders::isTooWide(canonicalFolder)) {
        const QString canonicalFile = document.canonicalFilePath();
        if (!canonicalFile.isEmpty())
            m_readable.append({canonicalFile, document.absoluteFilePath()});
        return;
    }
    m_readable.append({canonicalFolder, folder});
}

void EngineSandbox::addInput(const QString &path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty())
        m_readable.append({canonical, file.absoluteFilePath()});
}

void EngineSandbox::addOutput(const QString &path)
{
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    file.close();
    m_writableFiles.append({QFileInfo(path).canonicalFilePath(), QFileInfo(path).absoluteFilePath()});
}

void EngineSandbox::addProgramFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || WideFolders::isTooWide(canonical))
        return;
    m_readable.append({canonical, canonical});
    if (info.absoluteFilePath() != canonical)
        m_readable.append({canonical, info.absoluteFilePath()});
}

void EngineSandbox::addWritableFolder(const QString &folder)
{
    m_writable.append(QFileInfo(folder).absoluteFilePath());
}

void EngineSandbox::setVariable(const QString &name, const QString &value)
{
    m_variables.append({name, value});
}

QStringList EngineSandbox::programArguments(const QString &executable)
{
    // An engine from Homebrew needs its whole prefix, read-only. One the user
    // chose elsewhere brings only itself, read-only, and what its path names
    // if that is a link; a wrapper script also sees its own folder, read-only,
    // unless that folder is or holds the home folder, or is the temporary one.
    QStringList arguments;
    const QString program = QFileInfo(executable).canonicalFilePath();
    if (program.isEmpty())
        return arguments;
    for (const QString &folder : systemFolders())
        if (WideFolders::isBelow(program, folder))
            return arguments;
    for (const QString &prefix : homebrewPrefixes())
        if (WideFolders::isBelow(program, prefix))
            return arguments << "--ro-bind" << prefix << prefix;
    if (isScript(program)) {
        const QString folder = QFileInfo(program).absolutePath();
        if (!WideFolders::isTooWide(folder))
            arguments << "--ro-bind" << folder << folder;
    }
    arguments << "--ro-bind" << program << program;
    const QString seen = QFileInfo(executable).absoluteFilePath();
    bool shownBySystem = false;
    for (const QString &folder : systemFolders())
        shownBySystem = shownBySystem || WideFolders::isBelow(seen, folder);
    if (seen != program && !shownBySystem)
        arguments << "--ro-bind" << program << seen;
    return arguments;
}

QStringList EngineSandbox::sandboxArguments(const QString &executable) const
{
    QStringList arguments = baseArguments();
    for (const auto &[source, seen] : m_readable)
        arguments << "--ro-bind" << source << seen;
    arguments << programArguments(executable);
    for (const QString &folder : m_writable)
        arguments << "--bind" << folder << folder;
    for (const auto &[source, seen] : m_writableFiles)
        arguments << "--bind" << source << seen;
    arguments << "--bind" << m_workFolder << m_workFolder;
    arguments << "--chdir" << m_workFolder;
    return arguments;
}

ChildEnvironment EngineSandbox::environment() const
{
    ChildEnvironment::Variables variables = ChildEnvironment::engineAt(temporaryFolder()).variables();
    for (const auto &[name, value] : offlineProxies())
        variables.insert(name, value);
    for (const auto &[name, value] : m_variables)
        variables.insert(name, value);
    return ChildEnvironment(std::move(variables));
}

EngineSandbox::Command EngineSandbox::command(const QString &executable, const QStringList &arguments) const
{
    if (const std::optional<QString> program = bubblewrap(); program && isAvailable())
        return {*program, sandboxArguments(executable) << "--" << executable << arguments, environment()};
    return {executable, arguments, environment()};
}
