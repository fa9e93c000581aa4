#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// Web archives (binary or XML property lists): the main resource is read as
// HTML or text; images come only from the archive's own subresources.
class WebarchiveReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
