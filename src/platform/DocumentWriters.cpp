/*
 * write fails and names the upper-cased format in the error when one is requested. canWrite
 * refuses everything.
 */
#include "DocumentWriters.h"

bool DocumentWriters::write(const QTextDocument &, const QString &, const QString &format,
                            QString *error)
{
    if (error)
        *error = QStringLiteral("cannot write %1 documents yet").arg(format.toUpper());
    return false;
}

bool DocumentWriters::canWrite(const QString &)
{
    return false;
}
