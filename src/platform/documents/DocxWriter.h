#pragma once

#include <QByteArray>

class QTextDocument;

// Office Open XML word-processing documents: styles with headings, lists
// (numbering), tables, hyperlinks and inline PNG pictures.
class DocxWriter
{
public:
    static QByteArray write(const QTextDocument &doc, bool *ok);
};
