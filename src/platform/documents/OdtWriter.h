#pragma once

#include <QByteArray>

class QTextDocument;

// OpenDocument text: headings with outline levels, character and paragraph
// styles, lists, tables, links and PNG pictures.
class OdtWriter
{
public:
    static QByteArray write(const QTextDocument &doc, bool *ok);
};
