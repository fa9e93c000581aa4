#pragma once

#include <QByteArray>

class QTextDocument;

// A complete standalone HTML page (UTF-8); images are embedded as data URLs.
class HtmlWriter
{
public:
    static QByteArray write(const QTextDocument &doc);
};
