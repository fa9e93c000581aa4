/*
 * Writes an RTF file again in another format, into a given folder, only when it holds notes.
 * write() scans the raw bytes for "\footnote" first, parses only on a hit, confirms a note
 * reference among the fragments, optionally joins each note's paragraphs, then writes;
 * std::nullopt means nothing was written.
 */
#include "converters/engines/RtfNotesCopy.h"

#include "core/Errors.h"
#include "core/OutputFiles.h"
#include "platform/documents/DocumentNotes.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/DocumentWriters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <functional>

namespace {

// Notes are the destinations \footnote (endnotes add \ftnalt inside one).
bool mayHoldNotes(const QString &path)
{
    QFile file(path);
    // An unreadable file counts as holding no notes.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray word = QByteArrayLiteral("\\footnote");
    QByteArray tail;
    while (!file.atEnd()) {
        // Carrying the last word-length-minus-one bytes into the next chunk finds a "\footnote"
        // split across two 1 MiB reads.
        const QByteArray chunk = tail + file.read(1 << 20);
        if (chunk.contains(word))
            return true;
        tail = chunk.right(word.size() - 1);
    }
    return false;
}

bool holdsNotes(const QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (DocumentNotes::referenceKey(it.fragment()))
                return true;
    return false;
}

// Each note's later paragraphs joined to its first by line breaks; a table
// inside a note stays as it is.
void joinNoteParagraphs(QTextDocument &doc)
{
    QList<int> starts;
    for (const auto &items : DocumentNotes::layout(doc).notes)
        for (size_t i = 1; i < items.size(); ++i)
            if (!items[i].currentFrame() && !items[i - 1].currentFrame())
                starts.append(items[i].currentBlock().position());
    // Edits run from the highest position down, so each deletion leaves the earlier positions
    // still valid.
    std::sort(starts.begin(), starts.end(), std::greater<int>());
    QTextCursor cursor(&doc);
    for (const int start : starts) {
        cursor.setPosition(start);
        // Deleting the paragraph separator before a later paragraph and inserting U+2028 joins it
        // to the one before; pairs where either item has a frame were skipped.
        cursor.deletePreviousChar();
        cursor.insertText(QString(QChar::LineSeparator));
    }
}

} // namespace

std::optional<QString> RtfNotesCopy::write(const QString &input, const QString &folder, const QString &format,
                                           bool oneParagraphNotes)
{
    if (!mayHoldNotes(input))
        return std::nullopt;
    const std::unique_ptr<QTextDocument> doc = DocumentReaders::read(input, QStringLiteral("rtf"));
    // A document that fails to parse also yields std::nullopt.
    if (!doc || !holdsNotes(*doc))
        return std::nullopt;
    if (oneParagraphNotes)
        joinNoteParagraphs(*doc);
    // Under the input's base name, shortened when the new extension leaves
    // it no room.
    const QString path = QDir(folder).filePath(
        OutputFiles::fittedName(folder, QFileInfo(input).completeBaseName(), QLatin1Char('.') + format));
    QString error;
    if (!DocumentWriters::write(*doc, path, format, &error))
        throw PlatformError(QStringLiteral("A temporary file could not be written: %1").arg(error));
    return path;
}
