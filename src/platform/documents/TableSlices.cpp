#include "TableSlices.h"

#include "TableNesting.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace {

// The widest and narrowest a column is weighed, in characters of its
// longest paragraph: a column of long text takes a larger share of the width
// without leaving the others too narrow for a word.
constexpr int narrowestWeight = 4;
constexpr int widestWeight = 40;

// The share of the text's width, in percent, that the columns of a slice
// take together, leaving room for the table's borders and spacing: a slice
// no wider than the text keeps the page from being scaled down to fit it.
constexpr double shareOfWidth = 96;

// How many cells are copied between two stop questions.
constexpr int cellsAtOnce = 4096;

bool holdsTables(const QTextFrame *frame)
{
    QList<QTextFrame *> pending = frame->childFrames();
    while (!pending.isEmpty()) {
        const QTextFrame *child = pending.takeLast();
        if (qobject_cast<const QTextTable *>(child))
            return true;
        pending.append(child->childFrames());
    }
    return false;
}

// Whether no cell spans into `row` from the row above.
bool startsFree(const QTextTable &table, int row)
{
    for (int column = 0; column < table.columns(); ++column) {
        if (table.cellAt(row, column).row() != row)
            return false;
    }
    return true;
}

bool startsCell(const QTextTableCell &cell, int row, int column)
{
    return cell.row() == row && cell.column() == column;
}

// The paragraphs of `cell`, those of pictures' frames inside it included.
template<typename Visit>
void forEachBlock(const QTextDocument &document, const QTextTableCell &cell, Visit visit)
{
    const int last = cell.lastPosition();
    for (QTextBlock block = document.findBlock(cell.firstPosition()); block.isValid() && block.position() <= last;
         block = block.next())
        visit(block);
}

// The layout work of each row, as TableNesting counts that of a table of
// the body: its paragraphs, and the places its spans cover, doubled.
std::vector<qint64> rowWork(const QTextDocument &document, const QTextTable &table)
{
    std::vector<qint64> work(size_t(table.rows()), 0);
    for (int row = 0; row < table.rows(); ++row) {
        qint64 sum = 0;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (!startsCell(cell, row, column)) {
                sum += TableNesting::paragraphWork;
                continue;
            }
            forEachBlock(document, cell, [&sum](const QTextBlock &block) {
                sum += block.length() + TableNesting::paragraphWork;
            });
        }
        work[size_t(row)] = sum * 2;
    }
    return work;
}

// The first row of each slice after the first, each slice's rows and the
// header's within `budget`; empty when rows tied by spans pass it.
std::vector<int> sliceStarts(const QTextTable &table, const std::vector<qint64> &work, int header, qint64 budget,
                             bool *fits)
{
    std::vector<qint64> before(work.size() + 1, 0);
    for (size_t row = 0; row < work.size(); ++row)
        before[row + 1] = before[row] + work[row];
    const qint64 headerWork = before[size_t(header)];
    std::vector<int> starts;
    int start = 0;
    int lastFree = -1;
    *fits = true;
    for (int row = header; row < table.rows(); ++row) {
        if (row > std::max(start, header) && startsFree(table, row))
            lastFree = row;
        const qint64 sliceWork = (start == 0 ? 0 : headerWork) + before[size_t(row) + 1] - before[size_t(start)];
        if (sliceWork <= budget)
            continue;
        if (lastFree < 0) {
            *fits = false;
            return {};
        }
        starts.push_back(lastFree);
        start = lastFree;
        lastFree = -1;
        if (headerWork + before[size_t(row) + 1] - before[size_t(start)] > budget) {
            *fits = false;
            return {};
        }
    }
    return starts;
}

// The format every slice takes: the table's own, with its header rows and
// column widths fixed, so that the slices' columns line up. Widths the table
// gives (in points or percent) are kept; a column of variable width, which
// each slice would size to its own text, gets a share of what the given
// percentages leave.
QTextTableFormat sliceFormat(const QTextDocument &document, const QTextTable &table, int header)
{
    QTextTableFormat format = table.format();
    // Each slice is a table of its own, not the one it is cut from.
    format.clearProperty(QTextFormat::ObjectIndex);
    format.setHeaderRowCount(header);
    QList<QTextLength> widths = format.columnWidthConstraints();
    if (widths.size() != table.columns())
        widths = QList<QTextLength>(table.columns());
    const auto isVariable = [](const QTextLength &width) { return width.type() == QTextLength::VariableLength; };
    if (std::none_of(widths.cbegin(), widths.cend(), isVariable))
        return format;
    double share = shareOfWidth;
    for (const QTextLength &width : widths) {
        if (width.type() == QTextLength::PercentageLength)
            share -= width.rawValue();
    }
    share = std::max(share, 0.0);
    std::vector<int> weights(size_t(table.columns()), narrowestWeight);
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (!startsCell(cell, row, column) || cell.columnSpan() > 1)
                continue;
            int &weight = weights[size_t(column)];
            forEachBlock(document, cell, [&weight](const QTextBlock &block) {
                weight = std::clamp(block.length(), weight, widestWeight);
            });
        }
    }
    qint64 total = 0;
    for (int column = 0; column < table.columns(); ++column) {
        if (isVariable(widths[column]))
            total += weights[size_t(column)];
    }
    for (int column = 0; column < table.columns(); ++column) {
        if (isVariable(widths[column]))
            widths[column] = QTextLength(QTextLength::PercentageLength, share * weights[size_t(column)] / double(total));
    }
    format.setColumnWidthConstraints(widths);
    return format;
}

// Copies the cell of `source` at (row, column) into `target`'s cell at
// (targetRow, column), which has its span already.
void copyCell(const QTextDocument &document, const QTextTableCell &source, QTextTable *target, int targetRow,
              int column)
{
    QTextTableCell cell = target->cellAt(targetRow, column);
    QTextCharFormat cellFormat = source.format();
    cellFormat.clearProperty(QTextFormat::TableCellRowSpan);
    cellFormat.clearProperty(QTextFormat::TableCellColumnSpan);
    cell.setFormat(cellFormat);
    QTextCursor cursor = cell.firstCursorPosition();
    bool first = true;
    forEachBlock(document, source, [&](const QTextBlock &block) {
        QTextBlockFormat format = block.blockFormat();
        // List membership stays with the list's own paragraphs.
        format.clearProperty(QTextFormat::ObjectIndex);
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(block.charFormat());
            first = false;
        } else {
            cursor.insertBlock(format, block.charFormat());
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)
                    cursor.insertImage(format.toImageFormat());
            } else {
                cursor.insertText(fragment.text(), format);
            }
        }
    });
}

QTextBlockFormat hairline()
{
    QTextBlockFormat format;
    format.setLineHeight(1, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    return format;
}

QTextCharFormat hairlineText()
{
    QTextCharFormat format;
    format.setFontPointSize(1);
    return format;
}

} // namespace

int TableSlices::cut(QTextDocument &document, QTextTable &table, qint64 budget, const std::function<void()> &checkStop)
{
    if (holdsTables(&table) || table.rows() < 2)
        return 0;
    int header = std::clamp(table.format().headerRowCount(), 0, table.rows() - 1);
    if (header > 0 && !startsFree(table, header))
        header = 0;
    const std::vector<qint64> work = rowWork(document, table);
    bool fits = false;
    std::vector<int> starts = sliceStarts(table, work, header, budget, &fits);
    if (!fits || starts.empty())
        return 0;
    starts.insert(starts.begin(), 0);
    starts.push_back(table.rows());
    const QTextTableFormat format = sliceFormat(document, table, header);
    const int columns = table.columns();

    QTextCursor cursor(&document);
    cursor.setPosition(table.lastPosition());
    cursor.movePosition(QTextCursor::NextBlock);
    // The slices start a paragraph after the table, not right at its end:
    // a table put right after another's end takes on some of its layout.
    cursor.insertBlock(hairline(), hairlineText());
    int copied = 0;
    for (size_t slice = 0; slice + 1 < starts.size(); ++slice) {
        if (checkStop)
            checkStop();
        // The rows of the slice: the header's, then its own.
        std::vector<int> rows;
        if (slice > 0)
            for (int row = 0; row < header; ++row)
                rows.push_back(row);
        for (int row = starts[slice]; row < starts[slice + 1]; ++row)
            rows.push_back(row);
        QTextTable *piece = cursor.insertTable(int(rows.size()), columns, format);
        for (int at = 0; at < int(rows.size()); ++at) {
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table.cellAt(rows[size_t(at)], column);
                if (startsCell(cell, rows[size_t(at)], column) && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
                    piece->mergeCells(at, column, cell.rowSpan(), cell.columnSpan());
            }
        }
        for (int at = 0; at < int(rows.size()); ++at) {
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table.cellAt(rows[size_t(at)], column);
                if (!startsCell(cell, rows[size_t(at)], column))
                    continue;
                copyCell(document, cell, piece, at, column);
                if (++copied % cellsAtOnce == 0 && checkStop)
                    checkStop();
            }
        }
        // Qt puts an empty paragraph after each table. Between slices it is
        // where the layout can stop, and it is kept to a hairline, so that the
        // slices follow one another as one table does.
        cursor.setPosition(piece->lastPosition());
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.setBlockFormat(hairline());
        cursor.setBlockCharFormat(hairlineText());
    }
    return int(starts.size()) - 1;
}
