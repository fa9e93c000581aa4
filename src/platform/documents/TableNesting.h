#pragma once

#include <QtGlobal>

#include <functional>

class QTextDocument;

// Tables inside table cells, and the tables of the body themselves, kept
// within what Qt's layout lays out in good time. Qt lays every cell of a
// table out twice over to find its columns' widths, so a cell's text costs
// twice as much with each table around it: a few levels take milliseconds,
// twenty take seconds, thirty never finish, and a table of the body is
// laid out in one call that cannot be stopped. Tables beyond the bounds
// give up their grid: their cells' paragraphs take the table's place in
// reading order, so the text stays and only the boxes are lost.
class TableNesting
{
public:
    // How many tables deep a document is laid out as tables; a table of the
    // body is one deep. Real documents, e-mail layouts included, stay within it.
    static constexpr int layoutLimit = 8;
    // The layout work one table of the body may take: its paragraphs'
    // lengths, each with a little for the paragraph itself, and as much for
    // each place of a grid that a span covers, doubled once for every table
    // around them. A few seconds of layout on a desktop machine, as much
    // as a plain table holding two megabytes of text or 30,000 cells.
    static constexpr qint64 layoutBudget = qint64(4) << 20;
    // The layout work of one slice of a long table (TableSlices): about a
    // second of layout in the documents' 12-point font, as much as 7,500
    // short cells. A table of the body holding no tables is cut into slices
    // past it.
    static constexpr qint64 sliceBudget = qint64(1) << 20;
    // What laying a paragraph out costs besides its characters.
    static constexpr qint64 paragraphWork = 64;

    // How many tables `flatten` may replace in one document. Each replacement
    // makes Qt index the document's tables again, so the work grows with the
    // square of their number: five hundred take a second or two.
    static constexpr qsizetype flattenLimit = 500;

    // How many tables `flatten` would replace, without changing the document.
    static qsizetype tablesToFlatten(QTextDocument &document, int limit = layoutLimit, qint64 budget = layoutBudget);

    // Replaces the tables nested deeper than `limit` by their paragraphs and,
    // in a table of the body whose work would still pass `budget`, the tables
    // of its deepest levels until it does not, or the table of the body
    // itself when it alone passes `budget`: that one by slices of its rows
    // (TableSlices) where it can be cut so, else by its paragraphs. Before
    // that, a table of the body holding no tables whose work passes
    // `sliceBudget` (or `budget`, if less) is cut into slices within it. Returns
    // how many tables were replaced by paragraphs, and in `bodyTables` how
    // many of them were tables of the body. `checkStop`, when given, is called before each table is replaced
    // and ends the work by throwing.
    static int flatten(QTextDocument &document, int limit = layoutLimit, qint64 budget = layoutBudget,
                       const std::function<void()> &checkStop = {}, int *bodyTables = nullptr);
};
