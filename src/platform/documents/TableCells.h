#pragma once

#include <QString>
#include <QtGlobal>

// The cells of a document's tables, counted while a reader reads them and
// before Qt builds them. Qt makes a cell for every place of a table's grid,
// its rows times its columns, whether the document writes that cell or a
// span or a short row leaves the place to be filled: a row spanning rows to
// come pushes the cells below it a column right, and one long row widens
// every row. Cells the document writes cost in proportion to the document;
// the ones Qt makes up for spans and short rows can come to millions from a
// few kilobytes, which Qt builds and lays out in calls nothing can stop. A
// document may have at most `madeUpLimit` of those.
class TableCells
{
public:
    // A spanning header or label makes up as many cells as it spans, a short
    // row as many as it lacks: real documents stay far below this. Qt builds
    // as many in about a second.
    static constexpr qint64 madeUpLimit = 100000;

    // Cells the document writes.
    void write(qint64 cells = 1) { m_written += cells; }
    // Places of a grid about to be made; returns whether the document is
    // still within the limit.
    bool place(qint64 places)
    {
        m_places += places;
        return withinLimit();
    }
    bool withinLimit() const { return m_places - m_written <= madeUpLimit; }

    qint64 written() const { return m_written; }
    qint64 places() const { return m_places; }

    // Why a document past the limit is not read, naming the limit.
    static QString refusal();

private:
    qint64 m_written = 0;
    qint64 m_places = 0;
};
