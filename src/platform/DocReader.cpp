/*
 * read always fails, setting a fixed error message and ignoring its inputs.
 */
#include "DocReader.h"

bool DocReader::read(const QByteArray &, SandboxedTextDocument *, QString *error)
{
    *error = QStringLiteral("not yet");
    return false;
}
