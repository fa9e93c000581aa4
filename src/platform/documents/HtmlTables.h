#pragma once

#include "TableCells.h"

#include <QString>

// The tables Qt's HTML import would build from a page, found from the page's
// text before Qt reads it, with the cells their grids would take. Which row
// and cell belong to which table follows Qt's reader and nothing else: its
// tags, comments, quotes and entities, the elements it leaves open or
// closes unasked (a cell outside a row makes a table of its own, a row
// closes the cell before it), and its placing of cells on a table's grid.
//
// Two kinds of tag make Qt's tree depend on the text and the page's style
// as well: a tag without a name ("<>", "< >") stands for text, so the next
// element may take its place and then counts twice where the nameless one
// was, and a closing tag of an element that holds nothing (</br>, </img>,
// </hr>, </meta>) closes the element opened right after that one when no
// more than a space lies between them. The page Qt is given goes without
// both: neither shows anything, and beyond those two effects neither
// changes what Qt builds.
class HtmlTables
{
public:
    explicit HtmlTables(const QString &html);

    // The page as Qt is to read it.
    const QString &html() const { return m_html; }

    // The cells Qt's tables would take, counted until the limit is passed.
    const TableCells &cells() const { return m_cells; }

private:
    QString m_html;
    TableCells m_cells;
};
