#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// Word 97-2003 binary documents: the text through the piece table, character
// and paragraph properties from their property pages and the style sheet,
// headings, tables, fields (hyperlinks show their result text).
class DocReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
