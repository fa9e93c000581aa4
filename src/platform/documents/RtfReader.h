#pragma once

#include <QByteArray>
#include <QString>

class ContainedFolder;
class SandboxedTextDocument;

// Rich Text Format into a QTextDocument: character and paragraph formatting,
// fonts, colours, lists, tables, hyperlinks and embedded pictures. Groups are
// kept on an explicit stack, so deep nesting cannot overflow the call stack.
// With an attachment folder (an RTFD package), NeXTGraphic attachments load
// from it.
class RtfReader
{
public:
    static bool read(const QByteArray &data, SandboxedTextDocument *doc, QString *error,
                     const ContainedFolder *attachments = nullptr);
};
