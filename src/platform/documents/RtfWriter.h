#pragma once

#include <QByteArray>

class QTextDocument;

// Rich Text Format: fonts, colours, character and paragraph formatting,
// lists, tables, links and pictures (PNG).
class RtfWriter
{
public:
    static QByteArray write(const QTextDocument &doc);
};
