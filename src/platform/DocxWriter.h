/*
 * Declares a static write call from a QTextDocument to bytes, with success reported through ok.
 */
#pragma once

#include <QByteArray>

class QTextDocument;

class DocxWriter
{
public:
    static QByteArray write(const QTextDocument &doc, bool *ok);
};
