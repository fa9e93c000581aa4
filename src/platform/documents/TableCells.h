#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>

// The cells of a document's tables, counted while a reader reads them and
// before Qt builds them. Qt makes a cell for every place of a table's grid,
// its rows times its columns, whether the document writes that cell or a
// span or a short row leaves the place to be filled: a row spanning rows to
// come pushes the cells below it a column right, and one long row widens
// every row. Cells the document writes cost in proportion to the document;
// the ones Qt makes up for spans and short rows can come to millions from a
// few kilobytes, which Qt builds and lays out in calls nothing can stop. A
// document may have at most `madeUpLimit` of those, and at most `cellLimit`
// cells in all: Qt builds a page's cells in one call as well, however the
// page writes them (a cell whose closing tag is left out is a cell too).
class TableCells
{
public:
    // A spanning header or label makes up as many cells as it spans, a short
    // row as many as it lacks: real documents stay far below this. Qt builds
    // as many in about a second.
    static constexpr qint64 madeUpLimit = 100000;
    // A table of 25,000 rows of ten cells; Qt builds as many in about three
    // seconds.
    static constexpr qint64 cellLimit = 250000;

    // Cells the document writes.
    void write(qint64 cells = 1) { m_written += cells; }
    // Places of a grid about to be made; returns whether the document is
    // still within the limit.
    bool place(qint64 places)
    {
        m_places += places;
        return withinLimit();
    }
    bool withinLimit() const { return m_places - m_written <= madeUpLimit && m_places <= cellLimit; }
    // The most places still to be made within both limits.
    qint64 placesLeft() const { return std::min(m_written + madeUpLimit, cellLimit) - m_places; }

    qint64 written() const { return m_written; }
    qint64 places() const { return m_places; }

    // Why a document past the limit of made-up cells is not read, naming it.
    static QString refusal();
    // Why a document past the limit of all cells is not read, naming it.
    static QString sizeRefusal();
    // Why this document is not read: the refusal for the limit it passes.
    QString why() const { return m_places > cellLimit ? sizeRefusal() : refusal(); }

private:
    qint64 m_written = 0;
    qint64 m_places = 0;
};
