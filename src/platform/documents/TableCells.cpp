/*
 * Builds the messages that explain why a document's tables are refused, with the limits formatted
 * in US English, so 100000 appears as "100,000".
 */
#include "TableCells.h"

#include <QLocale>

QString TableCells::refusal()
{
    return QStringLiteral("the document’s tables would need more than %1 cells it does not write, for their spans "
                          "and short rows; this converter makes at most %1")
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(madeUpLimit));
}

QString TableCells::sizeRefusal()
{
    return QStringLiteral("the document’s tables would need more than %1 cells; this converter makes at most %1")
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(cellLimit));
}
