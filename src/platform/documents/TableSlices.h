#pragma once

#include <QtGlobal>

#include <functional>

class QTextDocument;
class QTextTable;

// A table of the body too large for Qt to lay out in one call, copied as
// tables of a few rows each, so that it stays a table at any size and the
// layout can stop between them. Each slice repeats the table's header rows
// and takes the same column widths, so that the slices read as one table.
class TableSlices
{
public:
    // Puts slices of `table` right after it, each within `budget` of layout
    // work (counted as TableNesting counts it), and returns how many; the
    // table itself stays for the caller to remove. Returns 0 and adds
    // nothing when the table holds tables, or when rows that spans tie
    // together pass `budget` on their own. `checkStop`, when given, is
    // called between slices and ends the work by throwing.
    static int cut(QTextDocument &document, QTextTable &table, qint64 budget,
                   const std::function<void()> &checkStop = {});
};
