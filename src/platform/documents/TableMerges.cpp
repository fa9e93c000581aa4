#include "TableMerges.h"

#include <QTextTable>

#include <algorithm>

namespace {

// Whether any cell that `span` would fold into its first one holds a frame
// (a nested table): moving frames between cells is not something to trust.
bool coversFrame(QTextTable *table, int row, int column, int rows, int columns)
{
    for (int r = row; r < row + rows; ++r) {
        for (int c = column; c < column + columns; ++c) {
            if (r == row && c == column)
                continue;
            const QTextTableCell cell = table->cellAt(r, c);
            for (auto it = cell.begin(); !it.atEnd(); ++it)
                if (it.currentFrame())
                    return true;
        }
    }
    return false;
}

} // namespace

int TableMerges::add(int row, int column, int rows, int columns)
{
    m_spans.push_back({row, column, std::max(1, rows), std::max(1, columns)});
    return int(m_spans.size()) - 1;
}

void TableMerges::growDown(int index)
{
    ++m_spans[size_t(index)].rows;
}

int TableMerges::lastRow(int index) const
{
    const Span &s = m_spans[size_t(index)];
    return s.row + s.rows - 1;
}

int TableMerges::columns(int index) const
{
    return m_spans[size_t(index)].columns;
}

void TableMerges::apply(QTextTable *table) const
{
    if (!table || m_spans.empty())
        return;
    const int rows = table->rows();
    const int columns = table->columns();
    std::vector<Span> spans = m_spans;
    std::stable_sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Taken in reading order, a span overlaps an earlier one exactly when one
    // of its columns is still covered at its first row.
    std::vector<int> coveredUntil(size_t(std::max(columns, 0)), 0);
    for (Span s : spans) {
        if (s.row < 0 || s.column < 0 || s.row >= rows || s.column >= columns)
            continue;
        s.rows = std::min(s.rows, rows - s.row);
        s.columns = std::min(s.columns, columns - s.column);
        if (s.rows * qint64(s.columns) <= 1)
            continue;
        bool overlaps = false;
        for (int c = s.column; c < s.column + s.columns && !overlaps; ++c)
            overlaps = coveredUntil[size_t(c)] > s.row;
        if (overlaps || coversFrame(table, s.row, s.column, s.rows, s.columns))
            continue;
        for (int c = s.column; c < s.column + s.columns; ++c)
            coveredUntil[size_t(c)] = s.row + s.rows;
        table->mergeCells(s.row, s.column, s.rows, s.columns);
    }
}
