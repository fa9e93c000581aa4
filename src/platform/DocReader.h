/*
 * Declares one static read call that takes bytes, a target document and an error out-parameter.
 */
#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

class DocReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
