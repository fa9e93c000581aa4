#pragma once

#include <vector>

class QTextTable;

// The merged cells of a table being read. A reader fills its QTextTable cell
// by cell without merging anything (so rows and columns can still be added
// safely), notes each cell's span here and merges once, when the table is
// complete. Spans are clipped to the table's real size, a span overlapping
// an earlier one is dropped and one covering a nested table is left alone, so
// QTextTable is never asked for a merge it cannot do.
class TableMerges
{
public:
    // A cell at (row, column) spanning `rows` × `columns` grid cells; returns
    // its index for growDown().
    int add(int row, int column, int rows, int columns);
    // The span `index` reaches one row further down.
    void growDown(int index);
    // The last row the span `index` covers.
    int lastRow(int index) const;
    int columns(int index) const;

    // Merges the cells of `table`. Cells and cursors taken from the table
    // before must not be used afterwards.
    void apply(QTextTable *table) const;

private:
    struct Span {
        int row, column, rows, columns;
    };
    std::vector<Span> m_spans;
};
