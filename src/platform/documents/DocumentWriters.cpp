/*
 * Serializes a QTextDocument with the writer chosen by the format string, then saves the bytes
 * through QSaveFile so the file at path is replaced only when the write commits. Writers that
 * report success set ok; for the others only empty output counts as failure.
 */
#include "DocumentWriters.h"

#include "DocWriter.h"
#include "DocxWriter.h"
#include "HtmlWriter.h"
#include "OdtWriter.h"
#include "PlainTextWriter.h"
#include "RtfWriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

bool DocumentWriters::canWrite(const QString &format)
{
    // Exact, lower-case match; rtfd, webarchive and wordml can be read but not written.
    static const QSet<QString> formats = {"doc", "docx", "htm", "html", "odt", "rtf", "txt"};
    return formats.contains(format);
}

bool DocumentWriters::write(const QTextDocument &doc, const QString &path, const QString &format,
                            QString *error)
{
    QString localError;
    QString &err = error ? *error : localError;
    if (!canWrite(format)) {
        err = QStringLiteral("%1 documents cannot be written").arg(format.toUpper());
        return false;
    }
    QByteArray bytes;
    // Stays true for the txt, html and rtf writers, which report nothing; for them an empty result
    // is the only sign of failure.
    bool ok = true;
    if (format == QLatin1String("txt"))
        bytes = PlainTextWriter::write(doc);
    else if (format == QLatin1String("html") || format == QLatin1String("htm"))
        bytes = HtmlWriter::write(doc);
    else if (format == QLatin1String("odt"))
        bytes = OdtWriter::write(doc, &ok);
    else if (format == QLatin1String("rtf"))
        bytes = RtfWriter::write(doc);
    else if (format == QLatin1String("docx"))
        bytes = DocxWriter::write(doc, &ok);
    else if (format == QLatin1String("doc"))
        bytes = DocWriter::write(doc, &ok);
    if (!ok || bytes.isEmpty()) {
        err = QStringLiteral("could not produce the %1 document").arg(format.toUpper());
        return false;
    }

    QSaveFile file(path);
    // With the fallback off, QSaveFile will not write straight into path when it cannot create its
    // temporary file beside it, so open() fails instead of risking a half-written target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        err = QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    // A short write or a failed commit both end here; the message is built before cancelWriting()
    // so errorString() still describes the failure, and cancelling removes the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        err = QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
