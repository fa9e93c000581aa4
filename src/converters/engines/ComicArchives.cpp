// Comic archives: unpacking with unar or tar's library, listing the pages in
// reading order, packing a folder with zip or tar. Archives are outside input:
// what they unpack is counted as it is written and reduced to plain files and
// folders before anything reads it.
#include "converters/engines/EngineRunners.h"

#include "converters/engines/ArchiveExtraction.h"
#include "converters/engines/ArchiveListing.h"
#include "converters/engines/ArchiveSafety.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/engines/LsarListing.h"
#include "converters/engines/UnarExtraction.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/EngineMemoryBounds.h"
#include "core/EngineTool.h"
#include "core/Errors.h"
#include "core/FolderTree.h"
#include "core/FormatSets.h"
#include "core/TemporaryItems.h"
#include "core/ToolResultMapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>

namespace ConversionEngine {

namespace {

// The archive's entries as unar reads them: lsar, which comes with unar and
// shares its reader, lists them.
QList<ArchiveMember> unarListing(const EngineSandbox &sandbox, const QString &unar, const QString &archive,
                                 const StepContext &context)
{
    const QString unarName = EngineTool::lookup(QStringLiteral("unar")).name;
    QString lsar = QFileInfo(unar).absoluteDir().filePath(QStringLiteral("lsar"));
    if (::access(QFile::encodeName(lsar).constData(), X_OK) != 0) {
        try {
            lsar = CommandRunner::resolveExecutable(QStringLiteral("lsar"));
        } catch (const PlatformError &) {
            throw ConversionFailure::commandFailed(
                unarName, QStringLiteral("lsar, which lists an archive before unar unpacks it, was not found."));
        }
    }
    // The listing is gathered as lsar prints it, in ASCII so that every line
    // reaches the reader, and lsar is stopped once it grows longer than
    // Velmora reads.
    LsarListing listing(ArchiveSafety::maximumListingBytes);
    std::stop_source stopLsar;
    const std::stop_callback forwardStop(context.stopToken, [&stopLsar] { stopLsar.request_stop(); });
    ChildOptions options = EngineMemoryBounds::optionsFor(QStringLiteral("lsar"));
    options.keepsOutput = false;
    const EngineSandbox::Command command =
        sandbox.command(lsar, {"-json-ascii", QFileInfo(archive).absoluteFilePath()});
    CommandResult result;
    try {
        result = CommandRunner::run(
            command.program, command.arguments, std::nullopt,
            [&](const QString &line) {
                if (!listing.addLine(line))
                    stopLsar.request_stop();
            },
            {}, stopLsar.get_token(), command.environment, options);
    } catch (const CancellationError &) {
        if (!listing.overflowed())
            throw;
    }
    if (listing.overflowed())
        throw ArchiveSafety::listingTooLong(archive);
    LsarListing::Reading reading = listing.read();
    // lsar reports an archive it cannot read in its JSON, with a failing exit.
    if (result.exitCode != 0 && reading.json)
        throw ConversionFailure::commandFailed(unarName, QStringLiteral("The archive could not be read."));
    ToolResultMapping::check(QStringLiteral("unar"), ToolResultMapping::withUserNames(result, context.userNames));
    if (!reading.members)
        throw ConversionFailure::commandFailed(unarName, QStringLiteral("lsar did not list the archive."));
    return std::move(*reading.members);
}

// The archive's entries as bsdtar reads them, through the same library.
QList<ArchiveMember> libarchiveListing(const QString &archive)
{
    try {
        return ArchiveListing::withLibarchive(archive);
    } catch (const PlatformError &error) {
        throw ConversionFailure::commandFailed(EngineTool::lookup(QStringLiteral("tar")).name, error.message());
    }
}

// The tar extractor is bsdtar's library, in this process, counting what it
// writes.
void unpackWithLibarchive(const QString &archive, const QString &folder, const ArchiveSafety::Budget &budget,
                          const StepContext &context)
{
    try {
        ArchiveExtraction::unpack(archive, folder, budget, context.stopToken);
    } catch (const PlatformError &error) {
        throw ConversionFailure::commandFailed(EngineTool::lookup(QStringLiteral("tar")).name, error.message());
    }
}

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

// Regular files with a page extension below `folder`, as paths relative to
// the root; hidden items and "__MACOSX" folders are skipped, links never followed.
void collectPages(const QString &root, const QString &relative, QStringList &pages)
{
    const QDir dir(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (isHidden(name) || name == QLatin1String("__MACOSX"))
            continue;
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            collectPages(root, path, pages);
        else if (entry.isFile() && FormatSets::comicPageImages().contains(entry.suffix().toLower()))
            pages.append(path);
    }
}

// Only ASCII digits form numbers: with digits of other scripts, which lie
// elsewhere among the characters, the order would stop being transitive and
// sorting names an archive chose would be undefined.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Natural order of two relative paths: digit runs by value, everything else
// without regard to case; equal names fall back to byte order so that the
// order never depends on the file system.
bool naturallyBefore(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a.toUtf8() < b.toUtf8();
}

bool itemExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeExisting(const QString &path)
{
    if (!itemExists(path))
        return;
    const QFileInfo info(path);
    const bool removed = (info.isDir() && !info.isSymLink()) ? QDir(path).removeRecursively()
                                                             : ::unlink(QFile::encodeName(path).constData()) == 0;
    if (!removed) {
        const int code = errno;
        throw PlatformError(QStringLiteral("“%1” could not be removed: %2")
                                .arg(info.fileName(), PlatformError::posix(code).message()),
                            code);
    }
}

} // namespace

void extractArchive(const QString &archive, const QString &folder, const QString &extractor,
                    const StepContext &context)
{
    const bool withUnar = extractor == QLatin1String("unar");
    const QString toolID = withUnar ? QStringLiteral("unar") : QStringLiteral("tar");
    context.logLine(withUnar ? QStringLiteral("unar ") + archive : QStringLiteral("tar -xf ") + archive);
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());

    // Nothing is unpacked from an archive whose names lead outside the folder
    // or whose content would not fit. A zip's entries are counted before any
    // listing reads its whole directory, or walks its local headers.
    if (const std::optional<quint64> counted =
            ArchiveListing::zipEntries(archive, quint64(ArchiveSafety::maximumEntries));
        counted && *counted > quint64(ArchiveSafety::maximumEntries))
        throw ArchiveSafety::tooManyEntries(archive);
    // lsar and unar read the archive in a sandbox that shows them the
    // archive alone; unar may write into the folder only.
    TemporaryItems cleanup;
    std::optional<EngineSandbox> sandbox;
    if (withUnar) {
        sandbox.emplace(cleanup.newFolder());
        if (const std::optional<QString> note = sandbox->unconfinedNote(EngineTool::lookup(toolID).name))
            context.logLine(*note);
        sandbox->addInput(archive);
        sandbox->addOwnAccount();
    }
    const QList<ArchiveMember> members =
        withUnar ? unarListing(*sandbox, *executable, archive, context) : libarchiveListing(archive);
    const ArchiveSafety::Budget budget = ArchiveSafety::check(archive, members, ArchiveSafety::availableBytes(folder),
                                                              quint64(std::max<qint64>(QFileInfo(archive).size(), 0)));

    if (withUnar)
        UnarExtraction::unpack(*sandbox, *executable, archive, folder, members.size(), budget, context.stopToken,
                               context.userNames);
    else
        unpackWithLibarchive(archive, folder, budget, context);
    FolderTree::keepOnlyFilesAndFolders(QFile::encodeName(folder));
}

QStringList comicPageImages(const QString &folder)
{
    QStringList relative;
    if (!QFileInfo(folder).isDir())
        return {};
    collectPages(folder, QString(), relative);

    std::sort(relative.begin(), relative.end(), naturallyBefore);

    QStringList pages;
    pages.reserve(relative.size());
    const QString root = QDir(folder).absolutePath();
    for (const QString &path : relative)
        pages.append(root + QLatin1Char('/') + path);
    return pages;
}

void packArchive(const QString &folder, const QString &archive, const QString &packer, const StepContext &context)
{
    removeExisting(archive);
    if (packer == QLatin1String("zip")) {
        const std::optional<QString> zip = resolvedToolPath(QStringLiteral("zip"), context.toolPaths, context.stopToken);
        if (!zip)
            throw ConversionFailure::missingTool(QStringLiteral("zip"), ToolResultMapping::missingToolHint());
        context.logLine(QStringLiteral("zip -qr ") + archive + QStringLiteral(" ."));
        // The paths reach the shell as positional parameters, never inside the
        // command text. -y stores a symbolic link as a link, never the file it
        // points to.
        const QString command = QStringLiteral("cd \"$1\" && exec \"$2\" -qr -X -y \"$3\" .");
        const CommandResult result = CommandRunner::run(QStringLiteral("/bin/sh"),
                                                        {"-c", command, "sh", folder, *zip, archive}, std::nullopt,
                                                        {}, {}, context.stopToken,
                                                        ChildEnvironment::engine(), EngineMemoryBounds::optionsFor(QStringLiteral("zip")));
        if (result.exitCode != 0)
            throw ConversionFailure::commandFailed(QStringLiteral("zip"), CommandRunner::summarize(result, 6));
        return;
    }
    runTool(QStringLiteral("tar"), {"-cf", archive, "-C", folder, "."}, context, std::nullopt, {}, {},
            QStringLiteral("tar -cf ") + archive);
}

} // namespace ConversionEngine
