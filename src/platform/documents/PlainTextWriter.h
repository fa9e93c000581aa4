#pragma once

#include <QByteArray>

class QTextDocument;

// A document as UTF-8 plain text: one line per paragraph (table cells
// included, in reading order), list items led by their label ("1.", "a)",
// "•"; nested ones indented), line breaks kept, pictures left out.
class PlainTextWriter
{
public:
    static QByteArray write(const QTextDocument &doc);
};
