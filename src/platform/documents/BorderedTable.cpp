/*
 * Inserts a table through the cursor, then sets a border width of 1, cell padding of 3, no cell
 * spacing and collapsed borders on its format before returning it.
 */
#include "BorderedTable.h"

#include <QTextCursor>
#include <QTextTable>
#include <QTextTableFormat>

QTextTable *insertBorderedTable(QTextCursor &cursor, int rows, int columns)
{
    QTextTable *table = cursor.insertTable(rows, columns);
    QTextTableFormat format = table->format();
    format.setBorder(1);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    table->setFormat(format);
    return table;
}
