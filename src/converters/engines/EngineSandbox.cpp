/*
 * Builds the command that runs an engine either inside bubblewrap or bare. A caller constructs it
 * on a private work folder, registers what the engine may read (documents, inputs, program
 * folders, settings, an account file) and write (files and folders), then calls command(). When
 * confines() holds, the executable is wrapped in bwrap with those binds; otherwise it runs
 * directly. Either way it gets the engine environment with proxy variables that lead nowhere. The
 * bubblewrap verdict is taken once, at construction, and every later call uses it.
 */
#include "converters/engines/EngineSandbox.h"

#include "core/EngineSandboxNeeds.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"
#include "core/process/ProgramView.h"
#include "core/process/SandboxLayout.h"
#include "platform/common/WideFolders.h"
#include "platform/documents/ContainedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

// Proxy variables for engines that run outside a sandbox: every request goes
// to a loopback port where nothing listens, so it fails at once.
const QList<QPair<QString, QString>> &offlineProxies()
{
    static const QString nowhere = QStringLiteral("http://127.0.0.1:9");
    // The no_proxy variables are cleared so that no host is exempt from the dead proxy.
    static const QList<QPair<QString, QString>> variables = {
        {QStringLiteral("http_proxy"), nowhere},  {QStringLiteral("https_proxy"), nowhere},
        {QStringLiteral("HTTP_PROXY"), nowhere},  {QStringLiteral("HTTPS_PROXY"), nowhere},
        {QStringLiteral("all_proxy"), nowhere},   {QStringLiteral("ALL_PROXY"), nowhere},
        {QStringLiteral("no_proxy"), QString()},  {QStringLiteral("NO_PROXY"), QString()},
    };
    return variables;
}

} // namespace

EngineSandbox::EngineSandbox(QString workFolder)
    : m_workFolder(std::move(workFolder)), m_problem(BubblewrapCheck::current())
{
    // Made at construction so the engine environment's temporary folder and the account entry name
    // a folder that already exists.
    QDir().mkpath(temporaryFolder());
}

bool EngineSandbox::isAvailable()
{
    // Checks bubblewrap now, unlike an instance, which keeps the verdict it took when built.
    return !problem().has_value();
}

std::optional<QString> EngineSandbox::problem()
{
    return BubblewrapCheck::current();
}

std::optional<QString> EngineSandbox::unconfinedNote(const QString &engine) const
{
    // No note when bubblewrap was usable at construction; otherwise, for example, "pandoc runs
    // without confinement: " followed by the problem.
    if (!m_problem)
        return std::nullopt;
    return engine + QStringLiteral(" runs without confinement: ") + *m_problem;
}

QString EngineSandbox::temporaryFolder() const
{
    return QDir(m_workFolder).filePath(QStringLiteral("tmp"));
}

void EngineSandbox::addDocument(const QString &path)
{
    const QFileInfo document(path);
    const QString folder = document.absolutePath();
    // Decided on the folder as opened, and shown where that folder lies.
    const ContainedFolder opened(folder);
    const QString canonicalFolder = opened.path();
    // A folder that cannot be opened adds nothing, so the engine sees no document.
    if (!opened.isOpen() || canonicalFolder.isEmpty())
        return;
    // A document stored in a folder too wide to share (the home folder or
    // one of its hidden folders, a shared temporary place, one holding them)
    // shows the engine only itself.
    if (WideFolders::isTooWide(opened.descriptor())) {
        const QString canonicalFile = document.canonicalFilePath();
        // Each pair is a source and the path it appears at inside the sandbox: the real file is
        // shown under the absolute name the engine was given.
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
    const QPair<QString, QString> shown{canonical, file.absoluteFilePath()};
    // A path that does not resolve has an empty canonical form and is skipped, as is a pair
    // already listed.
    if (!canonical.isEmpty() && !m_readable.contains(shown))
        m_readable.append(shown);
}

void EngineSandbox::addOutput(const QString &path)
{
    QFile file(path);
    // An empty file is created so that it has a canonical path to bind. NewOnly fails if another
    // process creates the file first, and then the path is not made writable.
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    file.close();
    m_writableFiles.append({QFileInfo(path).canonicalFilePath(), QFileInfo(path).absoluteFilePath()});
}

void EngineSandbox::addProgramFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // Bound at its canonical path, and again at the path given when a link makes them differ.
    if (canonical.isEmpty() || WideFolders::holdsSharedPlace(canonical))
        return;
    m_readable.append({canonical, canonical});
    if (info.absoluteFilePath() != canonical)
        m_readable.append({canonical, info.absoluteFilePath()});
}

void EngineSandbox::addWritableFolder(const QString &folder)
{
    m_writable.append(QFileInfo(folder).absoluteFilePath());
}

void EngineSandbox::addSystemSettings(const QString &folder)
{
    m_settings.append(folder);
}

void EngineSandbox::addOwnAccount()
{
    // Written at most once, and only when the engine runs confined.
    if (!m_account.isEmpty() || !confines())
        return;
    const QString path = QDir(m_workFolder).filePath(QStringLiteral("passwd"));
    QSaveFile file(path);
    const QByteArray entry = EngineSandboxNeeds::ownAccountEntry(temporaryFolder());
    if (file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size() && file.commit())
        m_account = path;
}

void EngineSandbox::setVariable(const QString &name, const QString &value)
{
    m_variables.append({name, value});
}

QStringList EngineSandbox::sandboxArguments(const QString &executable) const
{
    QStringList arguments = SandboxLayout::baseArguments();
    // bwrap applies binds in order, and a later one covers an earlier one at the same place, so
    // the work folder comes last and is writable.
    for (const QString &folder : m_settings)
        arguments << "--ro-bind-try" << folder << folder;
    if (!m_account.isEmpty())
        arguments << "--ro-bind" << m_account << QStringLiteral("/etc/passwd");
    for (const auto &[source, seen] : m_readable)
        arguments << "--ro-bind" << source << seen;
    arguments << ProgramView::arguments(executable);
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
    // Order: the engine's base variables, then the proxies, then those set by callers.
    for (const auto &[name, value] : m_variables)
        variables.insert(name, value);
    return ChildEnvironment(std::move(variables));
}

EngineSandbox::Command EngineSandbox::command(const QString &executable, const QStringList &arguments) const
{
    if (confines()) {
        const QString bubblewrap = CommandRunner::resolveExecutable(QStringLiteral("bwrap"));
        // "--" ends bwrap's own options, so the engine's arguments are never read as bwrap's.
        return {bubblewrap, sandboxArguments(executable) << "--" << executable << arguments, environment()};
    }
    return {executable, arguments, environment()};
}
