#pragma once

#include <QString>
#include <QTextDocument>

// Writes a QTextDocument as doc (Word 97 binary), docx, html, odt, rtf or txt.
// The file is written under a temporary name beside `path` and renamed into
// place only when complete; on failure nothing is left at `path`.
class DocumentWriters
{
public:
    // `format` is the lower-case extension without the dot ("htm" writes html).
    static bool write(const QTextDocument &doc, const QString &path, const QString &format,
                      QString *error = nullptr);

    static bool canWrite(const QString &format);
};
