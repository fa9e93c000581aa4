#include "TableNesting.h"

#include "TableSlices.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr qint64 paragraphWork = TableNesting::paragraphWork;

struct Frame {
    QTextFrame *frame;
    int depth;  // the tables around the frame's own paragraphs, itself included
    int body;   // the table of the body it is in, by reading order; -1 outside tables
};

// Visits every frame of `document` depth first in reading order, with a
// stack of its own: nesting is bounded by the readers, not by what the call
// stack holds. `visit` returns whether to go into the frame.
template<typename Visit>
void walk(QTextDocument &document, Visit visit)
{
    std::vector<Frame> pending{{document.rootFrame(), 0, -1}};
    int bodyTables = 0;
    while (!pending.empty()) {
        Frame current = pending.back();
        pending.pop_back();
        if (current.depth == 1 && current.body == -1)
            current.body = bodyTables++;
        if (!visit(current))
            continue;
        const QList<QTextFrame *> children = current.frame->childFrames();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            const bool table = qobject_cast<QTextTable *>(*it) != nullptr;
            pending.push_back({*it, current.depth + (table ? 1 : 0), current.body});
        }
    }
}

// The places of `table`'s grid that no cell of its own begins at: each
// costs the layout about what an empty paragraph does.
qint64 spannedPlaces(const QTextTable *table)
{
    qint64 spanned = 0;
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                ++spanned;
        }
    }
    return spanned;
}

// The deepest level each table of the body keeps as tables: `limit`, or
// fewer where the work of its paragraphs and of its tables' spanned places,
// doubled for each table around them, would pass `budget`; none where even
// the table of the body alone would.
std::vector<int> keptLevels(QTextDocument &document, int limit, qint64 budget)
{
    // Per table of the body, by depth (1 to limit): the work of the
    // paragraphs (deeper ones count as at the deepest level kept) and of
    // the grids of the tables there.
    std::vector<std::vector<qint64>> work;
    std::vector<std::vector<qint64>> grids;
    walk(document, [&](const Frame &frame) {
        if (frame.body < 0)
            return true;
        if (size_t(frame.body) >= work.size()) {
            work.resize(size_t(frame.body) + 1, std::vector<qint64>(size_t(limit) + 1, 0));
            grids.resize(size_t(frame.body) + 1, std::vector<qint64>(size_t(limit) + 1, 0));
        }
        const size_t depth = size_t(std::min(frame.depth, limit));
        qint64 &sum = work[size_t(frame.body)][depth];
        for (auto it = frame.frame->begin(); !it.atEnd(); ++it) {
            const QTextBlock block = it.currentBlock();
            if (block.isValid())
                sum += block.length() + paragraphWork;
        }
        if (const auto *table = qobject_cast<const QTextTable *>(frame.frame); table && frame.depth <= limit)
            grids[size_t(frame.body)][depth] += spannedPlaces(table) * paragraphWork;
        return true;
    });
    std::vector<int> kept(work.size(), 0);
    for (size_t table = 0; table < work.size(); ++table) {
        for (int level = limit; level >= 1; --level) {
            qint64 total = 0;
            for (int depth = 1; depth <= limit; ++depth) {
                total += work[table][size_t(depth)] << std::min(depth, level);
                if (depth <= level)
                    total += grids[table][size_t(depth)] << depth;
            }
            if (total <= budget) {
                kept[table] = level;
                break;
            }
        }
    }
    return kept;
}

struct Run {
    QString text;
    QTextCharFormat format;
};

struct Paragraph {
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    QList<Run> runs;
};

// How many cells are taken apart in one call, and paragraphs put back.
constexpr int cellsAtOnce = 4096;

// Whether no cell of `table` spans into `row` from the row above.
bool startsFree(const QTextTable *table, int row)
{
    for (int column = 0; column < table->columns(); ++column) {
        if (table->cellAt(row, column).row() != row)
            return false;
    }
    return true;
}

// Leaves a table of many cells a few, calling `checkStop` in between, so
// that removing it is quick. Qt removes each cell of a table in time that
// grows with the cells the table still has, so removing a table whole, or a
// few rows at a time, takes time growing with the square of its cells:
// seconds for 200,000. A merge costs only the cells after the merged ones,
// so blocks of rows are merged into one cell each from the last row up, a
// block beginning at a row no cell spans into, as a merge needs. The table
// is to be removed, its paragraphs kept elsewhere: the tables and pictures
// its cells hold are merged along with their text.
void takeApart(QTextTable *table, const std::function<void()> &checkStop)
{
    const int columns = table->columns();
    const int rowsAtOnce = std::max(1, cellsAtOnce / std::max(1, columns));
    if (table->rows() <= rowsAtOnce)
        return;
    for (int end = table->rows(); end > 0;) {
        int start = std::max(0, end - rowsAtOnce);
        while (start > 0 && !startsFree(table, start))
            --start;
        table->mergeCells(start, 0, end - start, columns);
        end = start;
        if (checkStop)
            checkStop();
    }
}

// Puts the paragraphs of `table` and of every table inside it in its place,
// calling `checkStop` between the parts it takes apart and puts back.
void flattenTable(QTextDocument &document, QTextTable *table, const std::function<void()> &checkStop)
{
    const int start = table->firstPosition() - 1;  // the table's own opening mark
    const int end = table->lastPosition() + 1;     // and its closing one
    QList<Paragraph> paragraphs;
    for (QTextBlock block = document.findBlock(table->firstPosition()); block.isValid() && block.position() < end;
         block = block.next()) {
        if (block.length() <= 1)
            continue;  // an empty cell
        QTextBlockFormat format = block.blockFormat();
        // List membership stays with the list's own paragraphs.
        format.clearProperty(QTextFormat::ObjectIndex);
        Paragraph paragraph{format, block.charFormat(), {}};
        for (auto it = block.begin(); !it.atEnd(); ++it)
            paragraph.runs.append({it.fragment().text(), it.fragment().charFormat()});
        paragraphs.append(paragraph);
    }
    // The paragraph that starts right after the closing mark, often an empty
    // one Qt keeps after a table in a cell.
    const QTextBlock after = document.findBlock(end);
    const QTextBlockFormat afterFormat = after.blockFormat();
    const QTextCharFormat afterCharFormat = after.charFormat();

    // Removing every row removes the table; the paragraphs around it join.
    takeApart(table, checkStop);
    table->removeRows(0, table->rows());
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.beginEditBlock();
    if (!cursor.atBlockStart())
        cursor.insertBlock(afterFormat, afterCharFormat);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0 && i % cellsAtOnce == 0 && checkStop) {
            cursor.endEditBlock();
            checkStop();
            cursor.beginEditBlock();
        }
        const Paragraph &paragraph = paragraphs[i];
        cursor.setBlockFormat(paragraph.format);
        cursor.setBlockCharFormat(paragraph.charFormat);
        for (const Run &run : paragraph.runs) {
            if (run.format.isImageFormat()) {
                for (qsizetype j = 0; j < run.text.size(); ++j)
                    cursor.insertImage(run.format.toImageFormat());
            } else {
                cursor.insertText(run.text, run.format);
            }
        }
        cursor.insertBlock(afterFormat, afterCharFormat);
    }
    cursor.endEditBlock();
}

// The outermost tables beyond their table of the body's kept level, in
// reading order.
QList<QTextTable *> tablesBeyond(QTextDocument &document, int limit, qint64 budget)
{
    const std::vector<int> kept = keptLevels(document, limit, budget);
    QList<QTextTable *> beyond;
    walk(document, [&](const Frame &frame) {
        if (frame.body < 0 || frame.depth <= kept[size_t(frame.body)])
            return true;
        auto *table = qobject_cast<QTextTable *>(frame.frame);
        if (!table)
            return true;
        beyond.append(table);
        return false;
    });
    return beyond;
}

} // namespace

qsizetype TableNesting::tablesToFlatten(QTextDocument &document, int limit, qint64 budget)
{
    return tablesBeyond(document, limit, budget).size();
}

int TableNesting::flatten(QTextDocument &document, int limit, qint64 budget, const std::function<void()> &checkStop,
                          int *bodyTables)
{
    // From the document's end backwards, so that earlier positions hold.
    const QList<QTextFrame *> body = document.rootFrame()->childFrames();
    for (auto it = body.crbegin(); it != body.crend(); ++it) {
        auto *table = qobject_cast<QTextTable *>(*it);
        if (!table)
            continue;
        if (TableSlices::cut(document, *table, std::min(budget, sliceBudget), checkStop) > 0) {
            takeApart(table, checkStop);
            table->removeRows(0, table->rows());
        }
    }
    const QList<QTextTable *> beyond = tablesBeyond(document, limit, budget);
    if (bodyTables)
        *bodyTables = int(std::count_if(beyond.cbegin(), beyond.cend(), [&document](const QTextTable *table) {
            return table->parentFrame() == document.rootFrame();
        }));
    // From the document's end backwards, so that earlier positions hold.
    int flattened = 0;
    for (auto it = beyond.crbegin(); it != beyond.crend(); ++it) {
        if (checkStop)
            checkStop();
        QTextTable *table = *it;
        // A table of the body stays a table, in slices, where its spans and
        // the tables it holds allow.
        if (table->parentFrame() == document.rootFrame() && TableSlices::cut(document, *table, budget, checkStop) > 0) {
            takeApart(table, checkStop);
            table->removeRows(0, table->rows());
            if (bodyTables)
                --*bodyTables;
            continue;
        }
        flattenTable(document, table, checkStop);
        ++flattened;
    }
    return flattened;
}
