#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// Word 2003 XML documents (one XML file with styles, lists and pictures inline).
class WordmlReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
