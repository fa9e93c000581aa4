// The LibreOffice step: soffice headless on a private profile, one run at a
// time, writing into a temporary folder from which its file is moved out.
#include "core/EngineMemoryBounds.h"
#include "converters/engines/EngineRunners.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/EngineTool.h"
#include "core/TemporaryItems.h"
#include "core/Errors.h"
#include "core/FormatSets.h"
#include "core/OutputFiles.h"
#include "converters/engines/LibreOfficeQueue.h"
#include "converters/engines/StaleOfficeProcesses.h"
#include "core/ToolResultMapping.h"
#include "core/process/BubblewrapCheck.h"
#include "core/process/CommandRunner.h"
#include "converters/engines/DocumentForms.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/engines/RtfNotesCopy.h"
#include "converters/engines/SvgOnlyPictures.h"
#include "core/ResultWarning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace ConversionEngine {

namespace {

constexpr double sofficeTimeout = 600;

// The folder that holds the profile folder and its lock file.
QString profileParentPath()
{
    QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        caches = QDir::tempPath();
    return QDir(caches).filePath(QStringLiteral("Velmora"));
}

QString profilePath()
{
    return QDir(profileParentPath()).filePath(QStringLiteral("LibreOffice"));
}

// Keeps other Velmora processes off the profile while soffice runs: a second
// soffice on the same profile exits without converting anything.
class ProfileLock {
public:
    explicit ProfileLock(const StepContext &context)
    {
        QDir().mkpath(profileParentPath());
        const QByteArray path = QFile::encodeName(QDir(profileParentPath()).filePath(QStringLiteral("LibreOffice.lock")));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return; // no lock file possible: run unguarded rather than not at all
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            if (context.isCancelled()) {
                ::close(m_fd);
                throw CancellationError();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~ProfileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    // True when this process holds the lock: no other Velmora is using the profile.
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Documents may name images, style sheets and other resources on remote
// servers, and soffice loads them while converting. The profile blocks links
// from documents outside a trusted location (none are) and sends whatever is
// still requested to a proxy on a loopback port where nothing listens. The
// sandbox, where there is one, has no network at all.
//
// Documents may also carry macros bound to events such as opening, and links
// (DDE among them) to other files whose content is pulled in on update: the
// profile switches macro execution off, at the highest security level with
// no trusted location, and never updates links, in Writer or in Calc (whose
// "never" is 1 where Writer's is 0).
const QList<QByteArray> &offlineSettings()
{
    static const QList<QByteArray> items = [] {
        const QByteArray security = "/org.openoffice.Office.Common/Security/Scripting";
        const QByteArray inet = "/org.openoffice.Inet/Settings";
        const QList<std::tuple<QByteArray, QByteArray, QByteArray>> values = {
            {security, "BlockUntrustedRefererLinks", "true"},
            {security, "DisableMacrosExecution", "true"},
            {security, "MacroSecurityLevel", "3"},
            {security, "SecureURL", ""},
            {"/org.openoffice.Office.Writer/Content/Update", "Link", "0"},
            {"/org.openoffice.Office.Calc/Content/Update", "Link", "1"},
            {inet, "ooInetProxyType", "1"},
            {inet, "ooInetHTTPProxyName", "127.0.0.1"},
            {inet, "ooInetHTTPProxyPort", "9"},
            {inet, "ooInetHTTPSProxyName", "127.0.0.1"},
            {inet, "ooInetHTTPSProxyPort", "9"},
            {inet, "ooInetFTPProxyName", "127.0.0.1"},
            {inet, "ooInetFTPProxyPort", "9"},
            {inet, "ooInetNoProxy", ""},
        };
        QList<QByteArray> list;
        for (const auto &[path, name, value] : values)
            list.append("<item oor:path=\"" + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\"><value>" + value
                        + "</value></prop></item>\n");
        return list;
    }();
    return items;
}

void writeOfflineSettings()
{
    static const QByteArray closing = "</oor:items>";
    const QString path = QDir(profilePath()).filePath(QStringLiteral("user/registrymodifications.xcu"));
    QByteArray content;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        content = existing.readAll();
    existing.close();
    QByteArray missing;
    for (const QByteArray &item : offlineSettings())
        if (!content.contains(item))
            missing += item;
    if (missing.isEmpty())
        return;
    const qsizetype end = content.lastIndexOf(closing);
    if (end < 0)
        content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                  "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                  + missing + closing + "\n";
    else
        content.insert(end, missing);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        file.commit();
}

// The line of soffice's complaint that says what went wrong. A crash prints
// "Fatal exception: Signal 6" followed by a stack of library addresses; the
// Java launcher's warning precedes every run's output.
QString sofficeComplaint(const CommandResult &result)
{
    static const QRegularExpression frame(QStringLiteral("\\[0x[0-9a-fA-F]+\\]\\s*$"));
    const QString &text = result.error.trimmed().isEmpty() ? result.output : result.error;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line == QLatin1String("Stack:") || line.contains(frame)
            || line.startsWith(QLatin1String("Warning: failed to launch javaldx")))
            continue;
        return CommandRunner::headOf(line, 300);
    }
    return CommandRunner::summarize(result, 6);
}

std::optional<QString> producedFile(const QString &folder, const QString &basename, const QString &target)
{
    const QDir dir(folder);
    const QString expected = dir.filePath(basename + QLatin1Char('.') + target);
    if (QFileInfo::exists(expected))
        return expected;
    const QString wanted = target.toLower();
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.suffix().toLower() == wanted)
            return entry.filePath();
    }
    return std::nullopt;
}

// The input's file name without its last extension.
QString baseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

// soffice names its result after its input ("<base name>.<target>" in its
// output folder) and writes it beside a lock file named ".~lock.<result>#":
// an input whose name leaves no room for the lock file's goes to it as a
// link named "source.<extension>" inside `folder`, a name that messages map
// back to the user's file (soffice reads relative references from the link's
// folder then: a page with so long a name converts without the pictures
// beside it). Otherwise the input itself.
QString withRoomForResult(const QString &input, const QString &to, const QString &folder)
{
    const QString lockStem = QStringLiteral(".~lock.") + baseName(input);
    const QString lockTail = QLatin1Char('.') + to + QLatin1Char('#');
    if (OutputFiles::fittedName(folder, lockStem, lockTail) == lockStem + lockTail)
        return input;
    const QFileInfo info(input);
    const QString staged = QDir(folder).filePath(QStringLiteral("input"));
    QDir().mkpath(staged);
    const QString link = QDir(staged).filePath(QStringLiteral("source")
                                               + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix()));
    if (::symlink(QFile::encodeName(info.absoluteFilePath()).constData(), QFile::encodeName(link).constData()) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("“%1” could not be prepared for conversion: %2")
                                .arg(info.fileName(), PlatformError::posix(code).message()),
                            code);
    }
    return link;
}

// Whether the file at `path` is RTF by its content: it begins "{\rtf" at its
// very first byte, which is how LibreOffice knows one whatever the file is
// named (with a byte order mark, white space or "{\RTF" there it reads the
// file as something else).
bool startsAsRtf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "{\\rtf";
}

// What the user can do about a missing sandbox: install bubblewrap, or let
// the installed one start.
QString sandboxAdvice(const QString &problem)
{
    if (problem == BubblewrapCheck::notInstalled())
        return QStringLiteral("Install bubblewrap to convert it.");
    return QStringLiteral("Allow unprivileged user namespaces, or convert it where bubblewrap can start.");
}

// Resolve, run and map, as every tool step does; the command line has been
// logged before the queue was entered.
void runSoffice(const QStringList &arguments, const EngineSandbox &sandbox, const StepContext &context)
{
    const QString toolID = QStringLiteral("soffice");
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    const ProfileLock lock(context);
    if (lock.held()) {
        const QByteArray profile = QStringLiteral("-env:UserInstallation=%1").arg(libreOfficeProfileURL()).toUtf8();
        if (StaleOfficeProcesses::endAll(profile) > 0)
            context.logLine(QStringLiteral("Ended a LibreOffice left running on Velmora’s profile by an earlier session"));
    }
    writeOfflineSettings();
    const EngineSandbox::Command command = sandbox.command(*executable, arguments);
    const CommandResult result = CommandRunner::run(command.program, command.arguments, sofficeTimeout, {}, {}, context.stopToken,
                                                    command.environment, EngineMemoryBounds::optionsFor(toolID));
    ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames), sofficeComplaint);
}

} // namespace

std::optional<QString> libreOfficeImportFilter(const QString &from, const QString &to)
{
    if (from == QLatin1String("pdf"))
        return FormatSets::slideOutputs().contains(to) ? QStringLiteral("impress_pdf_import")
                                                       : QStringLiteral("writer_pdf_import");
    if (from == QLatin1String("csv"))
        return QStringLiteral("CSV:44,34,76,1");
    if (from == QLatin1String("tsv"))
        return QStringLiteral("CSV:9,34,76,1");
    if (from == QLatin1String("txt"))
        return QStringLiteral("Text (encoded):UTF8");
    if ((from == QLatin1String("html") || from == QLatin1String("htm")) && FormatSets::wordOutputs().contains(to))
        return QStringLiteral("HTML (StarWriter)");
    return std::nullopt;
}

QString libreOfficeExportFilter(const QString &from, const QString &to)
{
    if (to == QLatin1String("pdf")) {
        if (FormatSets::sheetFormats().contains(from))
            return QStringLiteral("pdf:calc_pdf_Export");
        if (FormatSets::slideFormats().contains(from))
            return QStringLiteral("pdf:impress_pdf_Export");
        return QStringLiteral("pdf:writer_pdf_Export");
    }
    if (to == QLatin1String("txt"))
        return QStringLiteral("txt:Text (encoded):UTF8");
    if (to == QLatin1String("csv"))
        return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");
    if (to == QLatin1String("tsv"))
        return QStringLiteral("tsv:Text - txt - csv (StarCalc):9,34,76,1");
    return to;
}

QString libreOfficeProfileURL()
{
    const QString path = profilePath();
    QDir().mkpath(path);
    return QString::fromUtf8(QUrl::fromLocalFile(path + QLatin1Char('/')).toEncoded());
}

void runLibreOffice(const QString &from, const QString &to, const QString &input, const QString &output,
                    const StepContext &context)
{
    // soffice writes its result and its own temporary files (its TMPDIR) into
    // a private folder that goes away on every path. The sandbox, made first,
    // holds the one answer this whole run acts on.
    TemporaryItems cleanup;
    const QString folder = cleanup.newFolder();
    EngineSandbox sandbox(folder);
    // LibreOffice's RTF reader loads a picture that an INCLUDEPICTURE field
    // names from wherever it lies, and no setting of the profile stops it
    // (links in other documents are stopped by the profile): outside the
    // sandbox an RTF is not given to it at all, whatever its name says, since
    // soffice opens a document by what its first bytes are, unless the route
    // names the reader it must use.
    if (const std::optional<QString> &problem = sandbox.unconfinedBecause();
        problem && !libreOfficeImportFilter(from, to) && (from == QLatin1String("rtf") || startsAsRtf(input)))
        throw ConversionFailure::commandFailed(
            QStringLiteral("LibreOffice"),
            QStringLiteral("%1 is an RTF document, which LibreOffice opens only in the sandbox, and %2. %3")
                .arg(QFileInfo(input).fileName(), *problem, sandboxAdvice(*problem)));

    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(QStringLiteral("soffice")).name))
        context.logLine(*note);
    // LibreOffice reads a packed document's parts whole into memory, and
    // knows a document by its bytes: any zip, whatever it is named, whose
    // parts would take far more than its own size is refused before it
    // starts, and so is a damaged document, which it would import as text.
    DocumentForms::checkBeforeReading(input, from, EngineTool::lookup(QStringLiteral("soffice")).name);
    // Its text export keeps only the marks of an RTF's notes: such an RTF
    // goes to it with the notes as paragraphs after the body.
    QString source = input;
    if (from == QLatin1String("rtf") && to == QLatin1String("txt")) {
        const QString notes = QDir(folder).filePath(QStringLiteral("notes"));
        QDir().mkpath(notes);
        source = RtfNotesCopy::write(input, notes, QStringLiteral("rtf")).value_or(input);
    }
    sandbox.addDocument(source);
    source = withRoomForResult(source, to, folder);
    sandbox.addWritableFolder(profilePath());
    QStringList arguments = {QStringLiteral("-env:UserInstallation=") + libreOfficeProfileURL(),
                             "--headless", "--invisible", "--nodefault", "--nologo", "--norestore", "--nolockcheck"};
    if (const std::optional<QString> filter = libreOfficeImportFilter(from, to))
        arguments << QStringLiteral("--infilter=") + *filter;
    arguments << "--convert-to" << libreOfficeExportFilter(from, to) << "--outdir" << folder << source;

    context.logLine(QStringLiteral("soffice ") + arguments.join(QLatin1Char(' ')));
    LibreOfficeQueue::shared().run([&] { runSoffice(arguments, sandbox, context); });

    const std::optional<QString> produced = producedFile(folder, baseName(source), to);
    if (!produced)
        throw ConversionFailure::missingOutput(QDir(folder).filePath(baseName(input) + QLatin1Char('.') + to),
                                               EngineTool::lookup(QStringLiteral("soffice")).name, input);
    replaceItem(output, *produced);
    // It reads no picture that a Word document holds only as SVG.
    if (const qint64 leftOut = SvgOnlyPictures::count(input); leftOut > 0)
        context.logLine(ResultWarning::logLine(
            ResultWarning::svgPicturesLeftOut(leftOut, EngineTool::lookup(QStringLiteral("soffice")).name)));
}

} // namespace ConversionEngine
