#pragma once

#include <QByteArray>
#include <QString>

class SandboxedTextDocument;

// OpenDocument text (content.xml and styles.xml from the zip, in memory).
class OdtReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error);
};
