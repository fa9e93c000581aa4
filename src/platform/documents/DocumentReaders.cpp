/*
 * Reads a document file into a SandboxedTextDocument, picking the reader by the format string.
 * Every format except rtfd is first read whole from disk, capped at MaxDocumentSize, and passed as
 * bytes to its reader. An rtfd is a folder: its TXT.rtf is read through a ContainedFolder, which
 * then becomes the document's allowed folder so attachments resolve only inside the package. html
 * likewise gets its own folder as allowed folder and base URL. A reader that fails without setting
 * a message gets a generic "damaged" message, and the caller gets either a finished document or
 * null.
 */
#include "DocumentReaders.h"

#include "ContainedFile.h"
#include "ContainedFolder.h"
#include "DocReader.h"
#include "DocxReader.h"
#include "HtmlReader.h"
#include "OdtReader.h"
#include "RtfReader.h"
#include "SandboxedTextDocument.h"
#include "TextReader.h"
#include "WebarchiveReader.h"
#include "WordmlReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

constexpr qint64 MaxDocumentSize = 512LL * 1024 * 1024;

// Reads the whole file into *data; on failure only *error is set (from the failure's message) and
// *data is left as it was.
bool readFile(const QString &path, QByteArray *data, QString *error)
{
    ContainedFile::Failure failure;
    std::optional<QByteArray> bytes = ContainedFile::read(path, MaxDocumentSize, &failure);
    if (!bytes) {
        *error = failure.message;
        return false;
    }
    *data = std::move(*bytes);
    return true;
}

} // namespace

// The set is built once, on the first call. Matching is exact, so "DOCX" or ".docx" are refused;
// callers pass the lower-case extension without the dot.
bool DocumentReaders::canRead(const QString &format)
{
    static const QSet<QString> formats = {"doc", "docx", "htm", "html", "odt", "rtf",
                                          "rtfd", "txt", "webarchive", "wordml"};
    return formats.contains(format);
}

std::unique_ptr<QTextDocument> DocumentReaders::read(const QString &path, const QString &format,
                                                     QString *error, const QString &inputEncoding,
                                                     std::stop_token stop)
{
    QString localError;
    // err refers to the caller's string, or to a local one when error is null, so every branch
    // below can assign to it without checking.
    QString &err = error ? *error : localError;
    // Cleared first so the isEmpty() checks after a reader returns can tell a reader that failed
    // silently from one that explained itself.
    err.clear();
    if (!canRead(format)) {
        err = QStringLiteral("%1 documents are not supported").arg(format.toUpper());
        return nullptr;
    }

    // Undo is turned off before anything is inserted, so filling the document does not build an
    // undo history; the stop token is set before reading so a reader can be interrupted.
    auto doc = std::make_unique<SandboxedTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setStopToken(std::move(stop));
    // Only the html branch uses this folder.
    const QString folder = QFileInfo(path).absolutePath();
    bool ok = false;

    // The rtfd branch returns from inside its block and never reaches readFile, since the path
    // names a folder, not a file.
    if (format == QLatin1String("rtfd")) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            err = QStringLiteral("an RTFD document must be a folder");
            return nullptr;
        }
        // The text and the attachments are read from inside the package
        // only, as it was opened once.
        ContainedFolder package(path);
        ContainedFile::Failure failure;
        const std::optional<QByteArray> text = package.read(QStringLiteral("TXT.rtf"), MaxDocumentSize, &failure);
        if (!text) {
            // A missing TXT.rtf gets its own message; any other failure, such as exceeding the
            // size cap, reports the failure's own text.
            err = failure.problem == ContainedFile::Problem::Missing
                ? QStringLiteral("the RTFD folder holds no TXT.rtf")
                : failure.message;
            return nullptr;
        }
        const QByteArray &data = *text;
        // A package too wide to share (one holding the home folder, one in
        // its hidden folders) gives its text only.
        doc->setAllowedFolder(std::move(package));
        // The trailing slash makes relative attachment names resolve inside the package folder
        // rather than beside it.
        doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath() + QLatin1Char('/')));
        ok = RtfReader::read(data, doc.get(), &err, doc->allowedFolder());
        if (!ok && err.isEmpty())
            err = QStringLiteral("the document is damaged");
        return ok ? std::move(doc) : nullptr;
    }

    QByteArray data;
    if (!readFile(path, &data, &err))
        return nullptr;

    // An empty inputEncoding lets TextReader detect the encoding.
    if (format == QLatin1String("txt")) {
        ok = TextReader::read(data, inputEncoding, doc.get(), &err);
    } else if (format == QLatin1String("html") || format == QLatin1String("htm")) {
        // An html page may load images only from its own folder; the trailing slash on the base
        // URL makes relative names resolve inside that folder.
        doc->setAllowedFolder(folder);
        doc->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
        ok = HtmlReader::read(data, doc.get(), &err, inputEncoding);
    } else if (format == QLatin1String("rtf")) {
        ok = RtfReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("docx")) {
        ok = DocxReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("odt")) {
        ok = OdtReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("doc")) {
        ok = DocReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("wordml")) {
        ok = WordmlReader::read(data, doc.get(), &err);
    } else if (format == QLatin1String("webarchive")) {
        ok = WebarchiveReader::read(data, doc.get(), &err);
    }
    // One failure path for all byte-based readers: null is returned and err always holds some
    // message.
    if (!ok) {
        if (err.isEmpty())
            err = QStringLiteral("the document is damaged");
        return nullptr;
    }
    return doc;
}
