/*
 * write always returns empty bytes with ok set to false.
 */
#include "DocWriter.h"

QByteArray DocWriter::write(const QTextDocument &, bool *ok)
{
    *ok = false;
    return {};
}
