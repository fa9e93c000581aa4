#pragma once

#include <QByteArray>

class QTextDocument;

// Word 97 binary documents: a compound file with the WordDocument and 1Table
// streams (file information block, piece table, style sheet with headings,
// font table, character and paragraph property pages, tables).
class DocWriter
{
public:
    static QByteArray write(const QTextDocument &doc, bool *ok);
};
