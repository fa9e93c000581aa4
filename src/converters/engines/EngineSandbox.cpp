#include "converters/engines/EngineSandbox.h"

#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"
#include "core/process/SandboxLayout.h"
#include "platform/common/WideFolders.h"
#include "platform/documents/ContainedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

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

const QStringList &homebrewPrefixes()
{
    static const QStringList prefixes = {"/home/linuxbrew/.linuxbrew", "/opt/homebrew"};
    return prefixes;
}

// The first bytes of a script, enough for its shebang and the programs a
// wrapper names; empty when `path` is no script.
QByteArray scriptText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(2) != "#!")
        return {};
    return file.read(64 * 1024);
}

// Where a script's text names absolute paths.
const QRegularExpression &absolutePaths()
{
    static const QRegularExpression absolute(QStringLiteral("(?:^|[\\s\"'=:(`])(/[^\\s\"'`;|&<>()$]+)"),
                                             QRegularExpression::MultilineOption);
    return absolute;
}

// The programs a wrapper script runs by path, as far as its text tells: the
// interpreter of its shebang and every executable file it names by an
// absolute path. Files it names that are not programs (notes, settings) are
// not among them.
QStringList programsOfScript(const QByteArray &text)
{
    static const QRegularExpression shebang(QStringLiteral("^#!\\s*(\\S+)"));
    const QString content = QString::fromUtf8(text);
    QStringList candidates;
    if (const QRegularExpressionMatch match = shebang.match(content); match.hasMatch())
        candidates << match.captured(1);
    for (auto it = absolutePaths().globalMatch(content); it.hasNext();)
        candidates << it.next().captured(1);
    QStringList programs;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable() && !programs.contains(info.absoluteFilePath()))
            programs << info.absoluteFilePath();
    }
    return programs;
}

// The words of a script that name a file beside it through the script's
// own folder: after "$DIR/", "$(dirname …)/", "${0%/*}/" or "`…`/", after
// "./", or as what exec, "."/source, sh, bash or "java -jar" run. Quoted
// messages (text with spaces and no expansion), comments and absolute paths
// are taken out first; a word after "~/", "$HOME/" or "${HOME}/" names a
// file of the home folder, not one beside the script.
QSet<QString> bareNames(const QByteArray &text)
{
    static const QRegularExpression singleQuoted(QStringLiteral("'[^'\\n]*'"));
    static const QRegularExpression doubleQuoted(QStringLiteral("\"[^\"\\n]*\""));
    static const QRegularExpression expansion(QStringLiteral("[$`()]"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    static const QRegularExpression comment(QStringLiteral("(?:^|\\s)#[^\\n]*"), QRegularExpression::MultilineOption);
    static const QRegularExpression backticks(QStringLiteral("`([^`\\n]*)`"));
    static const QString word = QStringLiteral("([^\\s\"'`;|&<>()$/={}\\[\\]:*%#\\\\~]+)");
    static const QRegularExpression throughFolder(
        QStringLiteral("(\\$\\{?[A-Za-z_][A-Za-z0-9_]*\\}?|[)}]|(?:^|[\\s\"'=(])\\.)\"?/") + word,
        QRegularExpression::MultilineOption);
    static const QRegularExpression runWord(
        QStringLiteral("(?:^|[\\s;&|(])(?:exec|\\.|source|sh|bash|java\\s+-jar)\\s+\"?") + word + QStringLiteral("(?=[\\s\"]|$)"),
        QRegularExpression::MultilineOption);
    const auto withoutMessages = [](const QString &original, const QRegularExpression &quoted, bool keepExpansions) {
        QString content;
        qsizetype from = 0;
        for (auto it = quoted.globalMatch(original); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (!match.captured(0).contains(space) || (keepExpansions && match.captured(0).contains(expansion)))
                continue;
            content += original.mid(from, match.capturedStart(0) - from) + QLatin1Char(' ');
            from = match.capturedEnd(0);
        }
        return content + original.mid(from);
    };
    // "`dirname "$0"`/real" is spelt as "$(dirname "$0")/real", so that the
    // word after it is not taken for an absolute path.
    QString content = QString::fromUtf8(text).replace(backticks, QStringLiteral("$(\\1)"));
    content = withoutMessages(content, singleQuoted, false);
    content = withoutMessages(content, doubleQuoted, true);
    content.replace(comment, QStringLiteral(" "));
    content.replace(absolutePaths(), QStringLiteral(" "));
    QSet<QString> names;
    for (auto it = throughFolder.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString folder = match.captured(1);
        if (folder != QLatin1String("$HOME") && folder != QLatin1String("${HOME}"))
            names.insert(match.captured(2));
    }
    for (auto it = runWord.globalMatch(content); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// The files a script finds beside itself through its own path ("$0",
// "${0%/*}", "$(dirname "$(readlink -f "$0")")", BASH_SOURCE), in whatever
// way it spells that: the files of its folder it names as paths there, and
// those whose name starts with its own ("$0.real", "${0}-bin"). The folder
// itself is not shown, so files the script never runs stay out.
QStringList filesBesideScript(const QString &script, const QByteArray &text)
{
    if (!text.contains("$0") && !text.contains("${0") && !text.contains("BASH_SOURCE"))
        return {};
    const QSet<QString> names = bareNames(text);
    const QFileInfo seen(script);
    const QFileInfo canonical(seen.canonicalFilePath());
    QList<QPair<QString, QString>> folders = {{seen.absolutePath(), seen.fileName()}};
    if (canonical.absolutePath() != seen.absolutePath() || canonical.fileName() != seen.fileName())
        folders.append({canonical.absolutePath(), canonical.fileName()});
    QStringList files;
    for (const auto &[folder, ownName] : folders) {
        if (QFileInfo(folder).canonicalFilePath().isEmpty())
            continue;
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString name = entry.fileName();
            const bool named = names.contains(name);
            const bool ownKin = !ownName.isEmpty() && name != ownName && name.startsWith(ownName);
            if (entry.isFile() && (named || ownKin) && !files.contains(entry.absoluteFilePath()))
                files << entry.absoluteFilePath();
        }
    }
    return files;
}

} // namespace

EngineSandbox::EngineSandbox(QString workFolder)
    : m_workFolder(std::move(workFolder)), m_problem(BubblewrapCheck::current())
{
    QDir().mkpath(temporaryFolder());
}

bool EngineSandbox::isAvailable()
{
    return !problem().has_value();
}

std::optional<QString> EngineSandbox::problem()
{
    return BubblewrapCheck::current();
}

std::optional<QString> EngineSandbox::unconfinedNote(const QString &engine) const
{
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
    if (!opened.isOpen() || canonicalFolder.isEmpty())
        return;
    // A document stored in a folder too wide to share (the home folder or
    // one of its hidden folders, a shared temporary place, one holding them)
    // shows the engine only itself.
    if (WideFolders::isTooWide(opened.descriptor())) {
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

void EngineSandbox::setVariable(const QString &name, const QString &value)
{
    m_variables.append({name, value});
}

QStringList EngineSandbox::programArguments(const QString &executable)
{
    QStringList shown;
    return programArguments(executable, shown, 0);
}

QStringList EngineSandbox::programArguments(const QString &executable, QStringList &shown, int depth)
{
    // An engine from Homebrew needs its whole prefix, read-only. One the user
    // chose elsewhere brings only itself, read-only, and what its path names
    // if that is a link. A wrapper script brings what it runs (its
    // interpreter, the programs it names, what it finds beside itself),
    // never its folder as such; what it runs from the system's folders is
    // there anyway.
    QStringList arguments;
    const QString program = QFileInfo(executable).canonicalFilePath();
    if (program.isEmpty() || shown.contains(program))
        return arguments;
    shown << program;
    for (const QString &folder : SandboxLayout::systemFolders())
        if (WideFolders::isBelow(program, folder))
            return arguments;
    for (const QString &prefix : homebrewPrefixes())
        if (WideFolders::isBelow(program, prefix))
            return arguments << "--ro-bind" << prefix << prefix;
    arguments << "--ro-bind" << program << program;
    const QString seen = QFileInfo(executable).absoluteFilePath();
    bool shownBySystem = false;
    for (const QString &folder : SandboxLayout::systemFolders())
        shownBySystem = shownBySystem || WideFolders::isBelow(seen, folder);
    if (seen != program && !shownBySystem)
        arguments << "--ro-bind" << program << seen;
    // A wrapper that runs a wrapper: a few levels are plenty.
    if (const QByteArray text = scriptText(program); !text.isEmpty() && depth < 8)
        for (const QString &runs : programsOfScript(text) + filesBesideScript(seen, text))
            arguments << programArguments(runs, shown, depth + 1);
    return arguments;
}

QStringList EngineSandbox::sandboxArguments(const QString &executable) const
{
    QStringList arguments = SandboxLayout::baseArguments();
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
    if (confines()) {
        const QString bubblewrap = CommandRunner::resolveExecutable(QStringLiteral("bwrap"));
        return {bubblewrap, sandboxArguments(executable) << "--" << executable << arguments, environment()};
    }
    return {executable, arguments, environment()};
}
