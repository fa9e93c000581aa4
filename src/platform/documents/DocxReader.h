#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// Office Open XML word-processing documents, read from the zip in memory.
class DocxReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
