/*
 * write always returns empty bytes with ok set to false.
 */
#include "DocxWriter.h"

QByteArray DocxWriter::write(const QTextDocument &, bool *ok)
{
    *ok = false;
    return {};
}
