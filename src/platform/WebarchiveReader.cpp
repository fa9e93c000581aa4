/*
 * read always fails, setting a fixed error message and ignoring its inputs.
 */
#include "WebarchiveReader.h"

bool WebarchiveReader::read(const QByteArray &, SandboxedTextDocument *, QString *error)
{
    *error = QStringLiteral("not yet");
    return false;
}
