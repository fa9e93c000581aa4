/*
 * Builds the user-facing message for each failure case and keeps a UTF-8 copy of it for what().
 * Each named constructor fills up to three payload strings in a fixed order for its case.
 * errorDescription() switches on the case to place those payloads into a sentence, cutting file
 * paths down to their last component so only a file name shows. The message is made once, in the
 * constructor. renamed() also goes through the constructor, so its copy gets a message rebuilt
 * from the new payloads.
 */
#include "core/ConversionFailure.h"

#include "core/EngineTool.h"

namespace {

// Trailing slashes are ignored: "/a/b/" gives "b", and a path with no slash comes back whole.
QString lastPathComponent(const QString &path)
{
    QString p = path;
    // The size check keeps a bare "/" from being chopped to an empty string, so "/" comes back as
    // "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

} // namespace

ConversionFailure::ConversionFailure(Case c, QString first, QString second, QString third)
    : m_case(c), m_first(std::move(first)), m_second(std::move(second)), m_third(std::move(third))
{
    // The text is computed once, here, so what() can return a pointer that stays valid as long as
    // the object does; toStdString() converts to UTF-8.
    m_utf8 = errorDescription().toStdString();
}

// Each factory fills the payloads in the order that errorDescription() reads them; any payload it
// does not pass stays empty, and operator== still compares it.
ConversionFailure ConversionFailure::missingTool(const QString &toolID, const QString &hint) { return {Case::missingTool, toolID, hint}; }
ConversionFailure ConversionFailure::brokenTool(const QString &toolID, const QString &detail) { return {Case::brokenTool, toolID, detail}; }
ConversionFailure ConversionFailure::unsupportedStep(const QString &source, const QString &target) { return {Case::unsupportedStep, source, target}; }
ConversionFailure ConversionFailure::commandFailed(const QString &name, const QString &detail) { return {Case::commandFailed, name, detail}; }
ConversionFailure ConversionFailure::timedOut(const QString &name) { return {Case::timedOut, name}; }
ConversionFailure ConversionFailure::outOfMemory(const QString &name) { return {Case::outOfMemory, name}; }
ConversionFailure ConversionFailure::missingOutput(const QString &file) { return {Case::missingOutput, file}; }
// When both `engine` and `source` are non-empty, the message names the file that was read instead
// of `file`.
ConversionFailure ConversionFailure::missingOutput(const QString &file, const QString &engine, const QString &source)
{
    return {Case::missingOutput, file, engine, source};
}
ConversionFailure ConversionFailure::noComicPages(const QString &file) { return {Case::noComicPages, file}; }
ConversionFailure ConversionFailure::unreadablePDF(const QString &file, const QString &reason) { return {Case::unreadablePDF, file, reason}; }
ConversionFailure ConversionFailure::noText(const QString &file) { return {Case::noText, file}; }
ConversionFailure ConversionFailure::noAudio(const QString &file) { return {Case::noAudio, file}; }
ConversionFailure ConversionFailure::renderFailed(const QString &detail) { return {Case::renderFailed, detail}; }
// This case and cancelled carry no payload at all.
ConversionFailure ConversionFailure::invalidEmail() { return {Case::invalidEmail}; }
ConversionFailure ConversionFailure::unsafeArchive(const QString &file, const QString &entry) { return {Case::unsafeArchive, file, entry}; }
ConversionFailure ConversionFailure::archiveTooLarge(const QString &file, const QString &detail) { return {Case::archiveTooLarge, file, detail}; }
ConversionFailure ConversionFailure::documentTooLarge(const QString &file, const QString &detail) { return {Case::documentTooLarge, file, detail}; }
ConversionFailure ConversionFailure::damagedDocument(const QString &file, const QString &detail) { return {Case::damagedDocument, file, detail}; }
ConversionFailure ConversionFailure::cancelled() { return {Case::cancelled}; }

// Each case returns its own sentence; the tool cases show the name EngineTool::lookup gives for
// the id, not the id itself.
QString ConversionFailure::errorDescription() const
{
    switch (m_case) {
    case Case::missingTool:
        // The hint follows "is not installed. " with nothing in between, so it reads as a second
        // sentence; an empty hint leaves only the first.
        return EngineTool::lookup(m_first).name + QStringLiteral(" is not installed. ") + m_second;
    case Case::brokenTool:
        return EngineTool::lookup(m_first).name + QStringLiteral(" is installed but does not start (") + m_second
            + QStringLiteral("). Open Engine Setup and press Repair.");
    case Case::unsupportedStep:
        // Both extensions are upper-cased: "docx" and "pdf" give "... cannot convert DOCX to PDF
        // on this Mac."
        return QStringLiteral("Velmora cannot convert ") + m_first.toUpper() + QStringLiteral(" to ") + m_second.toUpper()
            + QStringLiteral(" on this Mac.");
    case Case::commandFailed:
        // An empty name drops the "failed:" prefix, so the detail must already read as a full
        // message.
        if (m_first.isEmpty())
            return m_second;
        return m_first + QStringLiteral(" failed: ") + m_second;
    case Case::timedOut:
        return m_first + QStringLiteral(" did not finish in time and was stopped.");
    case Case::outOfMemory:
        return m_first + QStringLiteral(" ran out of the memory Velmora allows it and was stopped.");
    case Case::missingOutput:
        // Needs both engine and source; for example, engine "pandoc" and source "/tmp/x/in.md"
        // give "pandoc could not read “in.md”; ...". With either one empty, it falls back to the
        // output file's name.
        if (!m_second.isEmpty() && !m_third.isEmpty())
            return m_second + QStringLiteral(" could not read “") + lastPathComponent(m_third)
                + QStringLiteral("”; it may be damaged or incomplete.");
        return QStringLiteral("The conversion finished but did not create ") + lastPathComponent(m_first) + QStringLiteral(".");
    case Case::noComicPages:
        return QStringLiteral("No readable page images were found in ") + lastPathComponent(m_first) + QStringLiteral(".");
    case Case::unreadablePDF:
        // With no reason the sentence ends at "PDF."; otherwise ": reason." is added.
        return lastPathComponent(m_first) + QStringLiteral(" could not be opened as a PDF")
            + (m_second.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + m_second + QLatin1Char('.'));
    case Case::noText:
        return QStringLiteral("No text could be found in ") + lastPathComponent(m_first)
            + QStringLiteral(", not even with text recognition.");
    case Case::noAudio:
        return lastPathComponent(m_first) + QStringLiteral(" has no audio track.");
    case Case::renderFailed:
        return QStringLiteral("The document could not be laid out as a PDF: ") + m_first;
    case Case::invalidEmail:
        return QStringLiteral("The email file could not be read.");
    case Case::unsafeArchive:
        return lastPathComponent(m_first) + QStringLiteral(" was not unpacked: its entry “") + m_second
            + QStringLiteral("” points outside the folder it is unpacked into.");
    case Case::archiveTooLarge:
        return lastPathComponent(m_first) + QStringLiteral(" was not unpacked: ") + m_second + QLatin1Char('.');
    case Case::documentTooLarge:
        return QStringLiteral("“") + lastPathComponent(m_first) + QStringLiteral("” was not converted: ") + m_second
            + QLatin1Char('.');
    case Case::damagedDocument:
        return QStringLiteral("“") + lastPathComponent(m_first) + QStringLiteral("” is damaged and was not converted: ")
            + m_second + QLatin1Char('.');
    case Case::cancelled:
        return QStringLiteral("Conversion cancelled.");
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; the result is
    // then an empty message.
    return {};
}
