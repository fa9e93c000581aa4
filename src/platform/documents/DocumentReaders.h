#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>
#include <stop_token>

// Reads any document format that the textutil stand-in and the PDF renderer
// accept (doc, docx, htm, html, odt, rtf, rtfd, txt, webarchive, wordml) into
// a QTextDocument. Images load only from the document itself (or, for html
// and rtfd, from its own folder); nothing is ever fetched from the network.
class DocumentReaders
{
public:
    // `format` is the lower-case extension without the dot. `inputEncoding`
    // names the encoding of a plain-text input ("UTF-8"); when empty it is
    // detected. For HTML it is the encoding used when the page declares none
    // (UTF-8 when empty). Returns null and sets *error to one line on failure,
    // also when `stop` is asked to stop while the document is read.
    static std::unique_ptr<QTextDocument> read(const QString &path, const QString &format,
                                               QString *error = nullptr,
                                               const QString &inputEncoding = QString(),
                                               std::stop_token stop = {});

    // True for the formats read() understands.
    static bool canRead(const QString &format);
};
