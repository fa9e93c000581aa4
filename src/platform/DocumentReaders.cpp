/*
 * read returns null and, when given an error pointer, names the upper-cased format in the error.
 * canRead refuses every format.
 */
#include "DocumentReaders.h"

std::unique_ptr<QTextDocument> DocumentReaders::read(const QString &, const QString &format,
                                                     QString *error, const QString &)
{
    if (error)
        *error = QStringLiteral("cannot read %1 documents yet").arg(format.toUpper());
    return nullptr;
}

bool DocumentReaders::canRead(const QString &)
{
    return false;
}
