// The document tool steps: pandoc, textutil and msgconvert.
#include "core/EngineMemoryBounds.h"
#include "converters/engines/EngineRunners.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "core/FormatSets.h"
#include "core/ToolResultMapping.h"
#include "core/process/CommandRunner.h"
#include "core/EngineTool.h"
#include "core/TemporaryItems.h"
#include "converters/engines/DocumentForms.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/engines/MsgconvertParts.h"
#include "converters/engines/PandocLineStarts.h"
#include "converters/engines/PandocTextFilter.h"
#include "converters/engines/ResultControls.h"
#include "converters/engines/RtfNotesCopy.h"
#include "converters/engines/StandInRunner.h"
#include "platform/common/MappedFile.h"
#include "platform/documents/CompoundFile.h"
#include "platform/documents/IncludeDirectives.h"
#include "platform/documents/OdtSections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace ConversionEngine {

namespace {

constexpr double pandocTimeout = 600;
constexpr double msgconvertTimeout = 600;

// msgconvert reads a message attached to a message by recursion, its work
// growing faster than the depth. Mail clients nest forwarded messages a few
// levels deep; far more is a file made to keep it busy.
constexpr int deepestAttachedMessage = 32;
// msgconvert's work grows with the square of a message's attachments (500
// take it 10 s, 1,000 a minute or more). Mail carries a few, tens at most.
constexpr int mostAttachments = 300;
// And with the square of its recipients (1,000 take it 4 s, 4,000 half a
// minute). Mail servers take a few hundred at most for one message.
constexpr int mostRecipients = 1000;

// The failure of a message whose container is damaged: `why` says how.
ConversionFailure damagedMessage(const QString &msg, const QString &why)
{
    return ConversionFailure::commandFailed(EngineTool::lookup(QStringLiteral("msgconvert")).name,
                                            QStringLiteral("%1 is damaged: %2.").arg(QFileInfo(msg).fileName(), why));
}

// What msgconvert will meet in `msg`; none counted when it is no compound
// file (msgconvert judges it then). Throws when it is one whose directory
// cannot be read or is no tree: what msgconvert meets is unknown then.
MsgconvertParts::Parts messageParts(const QString &msg)
{
    const MappedFile file(msg);
    if (!file.bytes().startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return {};
    CompoundFile container;
    QString error;
    if (!container.openDirectory(file.bytes(), &error))
        throw damagedMessage(msg, QStringLiteral("the list of its parts cannot be read"));
    const std::optional<std::vector<CompoundFile::Member>> tree = container.tree();
    if (!tree)
        throw damagedMessage(msg, QStringLiteral("one of its parts is listed in two places"));
    return MsgconvertParts::of(*tree);
}

QString baseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

// Writes a private working file whole, or throws.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw PlatformError(QStringLiteral("A temporary file could not be written: %1").arg(out.errorString()));
}

// Tab-separated values written as comma-separated ones, every field quoted:
// pandoc reads TSV only from version 3 on, CSV in every version in use. A
// TSV field holds neither tabs nor line breaks, and quotes stand for
// themselves.
void writeTsvAsCsv(const QString &tsv, const QString &csv)
{
    QFile in(tsv);
    if (!in.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("“%1” could not be read: %2").arg(QFileInfo(tsv).fileName(), in.errorString()));
    QSaveFile out(csv);
    if (!out.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("A temporary file could not be written: %1").arg(out.errorString()));
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        QByteArray row;
        for (const QByteArray &field : line.split('\t')) {
            if (!row.isEmpty())
                row += ',';
            row += '"' + QByteArray(field).replace('"', "\"\"") + '"';
        }
        out.write(row + "\r\n");
    }
    if (in.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("“%1” could not be read: %2").arg(QFileInfo(tsv).fileName(), in.errorString()));
    if (!out.commit())
        throw PlatformError(QStringLiteral("A temporary file could not be written: %1").arg(out.errorString()));
}

// pandoc explains a resource it could not load with a dump of its HTTP
// client's request, or with the call that failed. Both become one line.
std::optional<QString> blockedResource(const QString &complaint)
{
    static const QRegularExpression fetch(QStringLiteral("^Could not fetch (\\S+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression file(
        QStringLiteral("^(?:pandoc: (.+): openBinaryFile: does not exist|File (.+) not found in resource path)"),
        QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch match = fetch.match(complaint); match.hasMatch())
        return QStringLiteral("the document names “%1”, and conversions do not use the network.").arg(match.captured(1));
    if (const QRegularExpressionMatch match = file.match(complaint); match.hasMatch())
        return QStringLiteral("the document names “%1”, which is missing or outside the document’s folder.")
            .arg(match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    return std::nullopt;
}

// pandoc leaves out an included file it cannot read (rst "include", Org
// "#+INCLUDE") with a warning and succeeds; such a result lacks part of
// the document without a word, so the conversion fails and names the file.
std::optional<QString> missingInclude(const QString &complaint)
{
    static const QRegularExpression include(
        QStringLiteral("^\\[WARNING\\] Could not load include file (.+?) at .* line \\d+ column \\d+"),
        QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch match = include.match(complaint); match.hasMatch())
        return QStringLiteral("the document includes “%1”, which is missing or outside the document’s folder.")
            .arg(match.captured(1));
    return std::nullopt;
}

// Whether pandoc's writer `writer` writes a zip package rather than text.
bool packageWriter(const QString &writer)
{
    static const QSet<QString> writers{"docx", "epub", "epub2", "epub3", "odt", "pptx"};
    return writers.contains(writer);
}

// pandoc's written text is settled where it depends on where lines start
// (PandocLineStarts), text that reads as an include or conditional
// directive in the target's markup is made text again, and no control
// character is left in it (ResultControls), so that rendering the result
// later reads no file the document names.
void settleWrittenText(const QString &writer, const QString &produced)
{
    if (packageWriter(writer))
        return;
    using IncludeDirectives::Markup;
    std::optional<Markup> markup;
    if (writer == QLatin1String("rst"))
        markup = Markup::rst;
    else if (writer == QLatin1String("asciidoc") || writer == QLatin1String("asciidoctor"))
        markup = Markup::asciidoc;
    else if (writer == QLatin1String("org"))
        markup = Markup::org;
    QFile in(produced);
    if (!in.open(QIODevice::ReadOnly))
        return;  // the result's absence is reported where it is moved
    const QByteArray text = in.readAll();
    in.close();
    QByteArray settled = PandocLineStarts::settled(text, writer);
    if (markup)
        settled = IncludeDirectives::escaped(settled, *markup);
    settled = ResultControls::replaced(settled);
    if (settled == text)
        return;
    writeWhole(produced, settled);
}

// pandoc 2.17 drops an OpenDocument section with all it holds: a document
// with sections goes to it as a private copy with the sections unwrapped,
// under its own name. Any other document goes as it is, unless its content
// declares XML entities, which no honest one does.
QString withoutSections(const QString &input, const QString &work)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return input;  // pandoc reports what it cannot read
    QString refusal;
    const std::optional<QByteArray> copy = OdtSections::unwrapped(file.readAll(), &refusal);
    if (!refusal.isEmpty())
        throw PlatformError(QStringLiteral("“%1” was not converted: %2.").arg(QFileInfo(input).fileName(), refusal));
    if (!copy)
        return input;
    const QString path = QDir(work).filePath(QFileInfo(input).fileName());
    writeWhole(path, *copy);
    return path;
}

} // namespace

void runPandoc(const QString &from, const QString &to, const QString &input, const QString &output,
               const StepContext &context)
{
    const auto reader = FormatSets::pandocReaders().constFind(from);
    const auto writer = FormatSets::pandocWriters().constFind(to);
    if (reader == FormatSets::pandocReaders().cend() || writer == FormatSets::pandocWriters().cend())
        throw ConversionFailure::unsupportedStep(from, to);
    // Its DOCX, ODT and EPUB readers unpack a document's parts whole.
    DocumentForms::checkBeforeReading(input, from, EngineTool::lookup(QStringLiteral("pandoc")).name);

    // pandoc writes into a private folder from which its file is moved out,
    // so that the sandbox needs no view of the destination folder.
    TemporaryItems cleanup;
    const QString work = cleanup.newFolder();
    EngineSandbox sandbox(work);
    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(QStringLiteral("pandoc")).name))
        context.logLine(*note);
    sandbox.addDocument(input);
    const QString produced = QDir(work).filePath(QFileInfo(output).fileName());

    // pandoc reads TSV only from version 3 on: the table goes to it as CSV,
    // written into the private folder.
    QString source = input;
    QString readerName = *reader;
    if (readerName == QLatin1String("tsv")) {
        source = QDir(work).filePath(QStringLiteral("table.csv"));
        writeTsvAsCsv(input, source);
        readerName = QStringLiteral("csv");
    } else if (readerName == QLatin1String("odt")) {
        source = withoutSections(input, work);
    } else if (readerName == QLatin1String("rtf")) {
        const QString folder = QDir(work).filePath(QStringLiteral("notes"));
        QDir().mkpath(folder);
        const bool asciiDoc = writer->startsWith(QLatin1String("asciidoc"));
        if (const std::optional<QString> copy = RtfNotesCopy::write(input, folder, QStringLiteral("docx"), asciiDoc)) {
            source = *copy;
            readerName = QStringLiteral("docx");
        }
    }

    QStringList arguments = {"--from", readerName, "--to", *writer, "--standalone", "--resource-path",
                             QFileInfo(input).absolutePath()};
    // Debian's pandoc 2.17 predates "--embed-resources"; "--self-contained" is
    // the same switch there and is still accepted by pandoc 3.
    if (FormatSets::pandocEmbedTargets().contains(to))
        arguments << "--self-contained";
    if (to == QLatin1String("epub") || to == QLatin1String("epub2") || to == QLatin1String("epub3"))
        arguments << "--metadata" << QStringLiteral("title=") + baseName(input);
    // Text and raw passages that would read as markup of the result are
    // kept text, and lines start only where the document's structure
    // starts them.
    const QString filterPath = QDir(work).filePath(QStringLiteral("text-filter.lua"));
    writeWhole(filterPath, PandocTextFilter::filter());
    arguments << "--lua-filter" << filterPath;
    if (PandocLineStarts::lineOriented(*writer))
        arguments << "--wrap=none";
    // Without a sandbox pandoc's own reads no file but those it is given.
    if (!sandbox.confines())
        arguments << "--sandbox";
    arguments << "--output" << produced << source;

    const QString toolID = QStringLiteral("pandoc");
    context.logLine(toolID + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    const EngineSandbox::Command command = sandbox.command(*executable, arguments);
    const CommandResult result = CommandRunner::run(command.program, command.arguments, pandocTimeout, {}, {}, context.stopToken,
                                                    command.environment, EngineMemoryBounds::optionsFor(toolID));
    if (result.exitCode != 0 && !result.timedOut) {
        if (const std::optional<QString> blocked = blockedResource(result.error))
            throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, *blocked);
    }
    ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
    if (const std::optional<QString> missing = missingInclude(result.error))
        throw ConversionFailure::commandFailed(EngineTool::lookup(toolID).name, *missing);
    if (QFileInfo::exists(produced)) {
        settleWrittenText(*writer, produced);
        replaceItem(output, produced);
    }
}

void runTextutil(const QString &from, const QString &to, const QString &input, const QString &output,
                 const StepContext &context)
{
    // The stand-in reads with Velmora's own readers, which unpack a
    // package's parts whole as the engines do.
    DocumentForms::checkBeforeReading(input, from, DocumentForms::ownReaders());
    QStringList arguments;
    if (from == QLatin1String("txt"))
        arguments << "-inputencoding" << "UTF-8";
    arguments << "-convert" << (to == QLatin1String("htm") ? QStringLiteral("html") : to) << "-output";
    // An HTML page's pictures lie beside it.
    StandInRunner::run(QStringLiteral("textutil"), input, StandInRunner::Source::document, output,
                       [&](const QString &result) { return QStringList(arguments) << result << input; }, context);
}

void convertMSGToEML(const QString &input, const QString &output, const StepContext &context)
{
    const QString toolID = QStringLiteral("msgconvert");
    DocumentForms::checkDeclaredForm(input, QStringLiteral("msg"));
    const MsgconvertParts::Parts parts = messageParts(input);
    if (parts.depth > deepestAttachedMessage)
        throw ConversionFailure::commandFailed(
            EngineTool::lookup(toolID).name,
            QStringLiteral("%1 holds messages attached one inside another %2 levels deep; Velmora reads at most %3.")
                .arg(QFileInfo(input).fileName())
                .arg(parts.depth)
                .arg(deepestAttachedMessage));
    if (parts.attachments > mostAttachments)
        throw ConversionFailure::commandFailed(
            EngineTool::lookup(toolID).name,
            QStringLiteral("%1 holds %2 attachments; Velmora reads messages of at most %3.")
                .arg(QFileInfo(input).fileName())
                .arg(parts.attachments)
                .arg(mostAttachments));
    if (parts.recipients > mostRecipients)
        throw ConversionFailure::commandFailed(
            EngineTool::lookup(toolID).name,
            QStringLiteral("%1 is addressed to %2 recipients; Velmora reads messages addressed to at most %3.")
                .arg(QFileInfo(input).fileName())
                .arg(parts.recipients)
                .arg(mostRecipients));
    TemporaryItems cleanup;
    const QString work = cleanup.newFolder();
    EngineSandbox sandbox(work);
    if (const std::optional<QString> note = sandbox.unconfinedNote(EngineTool::lookup(toolID).name)) {
        context.logLine(*note);
        runTool(toolID, {"--outfile", output, input}, context, msgconvertTimeout);
        return;
    }
    context.logLine(QStringList{toolID, "--outfile", output, input}.join(QLatin1Char(' ')));
    const std::optional<QString> executable = resolvedToolPath(toolID, context.toolPaths, context.stopToken);
    if (!executable)
        throw ConversionFailure::missingTool(toolID, ToolResultMapping::missingToolHint());
    // It sees the message alone and writes its mail into the private folder,
    // under the result's name; the mail is moved into place afterwards.
    sandbox.addInput(input);
    const QString produced = QDir(work).filePath(QFileInfo(output).fileName());
    const EngineSandbox::Command command =
        sandbox.command(*executable, {"--outfile", produced, QFileInfo(input).absoluteFilePath()});
    const CommandResult result = CommandRunner::run(command.program, command.arguments, msgconvertTimeout, {}, {},
                                                    context.stopToken, command.environment,
                                                    EngineMemoryBounds::optionsFor(toolID));
    ToolResultMapping::check(toolID, ToolResultMapping::withUserNames(result, context.userNames));
    if (QFileInfo::exists(produced))
        replaceItem(output, produced);
}

} // namespace ConversionEngine
