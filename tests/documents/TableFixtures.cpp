/*
 * Builds the merged-table cases from small markup helpers. p, tc, grid and span make
 * WordprocessingML; op, cell and odtTable make ODF. addWordTables turns one Word table into two
 * cases, a .docx and a Word 2003 XML file. Every table sits between a paragraph "Before" and one
 * "After", so the tests can check that the text around a table stays outside it. Each case lists
 * all its words in reading order, plus the row, column and spans required of chosen cells. Several
 * tables ask for spans past the grid or over each other, and the expected places record what the
 * tests require of those.
 */
#include "TableFixtures.h"

#include "DocumentPackages.h"

namespace TableFixtures {

namespace {

// A single run of unescaped text, so callers pass plain words only.
QByteArray p(const QByteArray &text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

QByteArray tc(const QByteArray &text, const QByteArray &props = {})
{
    // props, when given, goes in w:tcPr ahead of the paragraph, since tcPr must be the cell's
    // first child.
    return "<w:tc>" + (props.isEmpty() ? QByteArray() : "<w:tcPr>" + props + "</w:tcPr>") + p(text) + "</w:tc>";
}

QByteArray grid(int columns)
{
    // Each grid column is 700 twips wide; grid(3), for example, gives three w:gridCol elements.
    return "<w:tblGrid>" + QByteArray("<w:gridCol w:w=\"700\"/>").repeated(columns) + "</w:tblGrid>";
}

QByteArray span(int n)
{
    return "<w:gridSpan w:val=\"" + QByteArray::number(n) + "\"/>";
}

// The same table as a .docx and as Word 2003 XML, which share their markup.
void addWordTables(std::vector<Case> *cases, const char *name, int columns, const QByteArray &rows, const QStringList &words,
                   const std::vector<MergedCell> &cells)
{
    // The table width is auto, and the grid declares columns columns, but rows may still hold more
    // or fewer cells than that.
    const QByteArray body = p("Before") + "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>" + grid(columns) + rows
                            + "</w:tbl>" + p("After");
    // The same body goes into both wrappers. Each case name gets the format as a prefix, for
    // example "docx ragged rows".
    for (const char *format : {"docx", "wordml"}) {
        cases->push_back({QByteArray(format) + ' ' + name, QString::fromLatin1(format),
                          QByteArray(format) == "docx" ? DocumentPackages::docx(body) : DocumentPackages::wordml(body), words,
                          cells});
    }
}

QByteArray op(const QByteArray &text)
{
    return "<text:p>" + text + "</text:p>";
}

QByteArray odtTable(int columns, const QByteArray &rows)
{
    // A single table:table-column with number-columns-repeated gives the column count; odtTable(3,
    // …) declares three columns.
    return DocumentPackages::odt(op("Before") + "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\""
                                 + QByteArray::number(columns) + "\"/>" + rows + "</table:table>" + op("After"));
}

QByteArray cell(const QByteArray &text, const QByteArray &attributes = {})
{
    // attributes are spliced in raw after a space; cell("East"), for example, gives a plain
    // table:table-cell holding one text:p.
    return "<table:table-cell" + (attributes.isEmpty() ? QByteArray() : ' ' + attributes) + '>' + op(text) + "</table:table-cell>";
}

QStringList words(const char *list)
{
    // Splits on single spaces, so the list must have no doubled, leading or trailing spaces.
    return QString::fromLatin1(list).split(QLatin1Char(' '));
}

} // namespace

std::vector<Case> mergedTables()
{
    std::vector<Case> cases;
    // restart opens a vertical merge, and cont continues it in the cell below. The merged cell
    // keeps the place and text of the restart cell, so a continuing cell adds no word.
    const QByteArray restart = "<w:vMerge w:val=\"restart\"/>";
    const QByteArray cont = "<w:vMerge/>";

    // Row B skips one grid column before its cells, so B2 lands at column 1. Row D skips two
    // columns and asks for a span of 3 in a three-column grid, so D3 starts at column 2 and the
    // expected span stays 3.
    addWordTables(&cases, "grid before and after", 3,
                  "<w:tr>" + tc("A1") + tc("A2") + tc("A3") + "</w:tr>"
                  "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + tc("B2") + tc("B3") + "</w:tr>"
                  "<w:tr><w:trPr><w:gridAfter w:val=\"2\"/></w:trPr>" + tc("C1") + "</w:tr>"
                  "<w:tr><w:trPr><w:gridBefore w:val=\"2\"/></w:trPr>" + tc("D3", span(3)) + "</w:tr>",
                  words("Before A1 A2 A3 B2 B3 C1 D3 After"),
                  {{"B2", 1, 1, 1, 1}, {"B3", 1, 2, 1, 1}, {"D3", 3, 2, 1, 3}});
    // The empty continuing cells fold into Name (rows 0 to 1) and Oats (rows 2 to 4), and 16 spans
    // the last two columns of row 4.
    addWordTables(&cases, "vertical merge in a header row", 3,
                  "<w:tr><w:trPr><w:tblHeader/></w:trPr>" + tc("Name", restart) + tc("Figures", span(2)) + "</w:tr>"
                  "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr>" + cont + "</w:tcPr><w:p/></w:tc>"
                  + tc("Spring") + tc("Autumn") + "</w:tr>"
                  "<w:tr>" + tc("Oats", restart) + tc("12") + tc("14") + "</w:tr>"
                  "<w:tr>" + tc("", cont) + tc("13") + tc("15") + "</w:tr>"
                  "<w:tr>" + tc("", cont) + tc("16", span(2)) + "</w:tr>",
                  words("Before Name Figures Spring Autumn Oats 12 14 13 15 16 After"),
                  {{"Name", 0, 0, 2, 1}, {"Figures", 0, 1, 1, 2}, {"Oats", 2, 0, 3, 1}, {"16", 4, 1, 1, 2}});
    // Rows hold one to four cells against a two-column grid, so S3, S4 and T2 lie past the grid.
    // U1 continues a merge whose cell above, T1, is no restart. V4 continues in column 3, where
    // row U has no cell, so the expected V4 stays one row tall.
    addWordTables(&cases, "ragged rows", 2,
                  "<w:tr>" + tc("R1") + "</w:tr>"
                  "<w:tr>" + tc("S1") + tc("S2") + tc("S3") + tc("S4") + "</w:tr>"
                  "<w:tr>" + tc("T1", span(3)) + tc("T2") + "</w:tr>"
                  "<w:tr>" + tc("U1", cont) + tc("U2", span(2) + restart) + "</w:tr>"
                  "<w:tr><w:tc/>" + tc("V2", span(2) + cont) + tc("V4", cont) + "</w:tr>",
                  words("Before R1 S1 S2 S3 S4 T1 T2 U1 U2 V2 V4 After"),
                  {{"T1", 2, 0, 1, 3}, {"U2", 3, 1, 2, 2}, {"V4", 4, 3, 1, 1}});
    {
        // Thirteen cells for a twelve-column grid, each with its own word, added to the word list
        // in reading order.
        QByteArray row;
        QStringList all = words("Before Wide");
        for (int c = 0; c < 13; ++c) {
            row += tc("c" + QByteArray::number(c));
            all << QStringLiteral("c%1").arg(c);
        }
        all << "Left" << "Beyond" << "After";
        // Wide and Beyond both ask for 13 columns, and the expected result keeps that span for
        // both. Beyond starts at column 5, after the five columns of Left.
        addWordTables(&cases, "thirteen-column merged cell", 12,
                      "<w:tr>" + tc("Wide", span(13)) + "</w:tr><w:tr>" + row + "</w:tr>"
                      "<w:tr>" + tc("Left", span(5)) + tc("Beyond", span(13)) + "</w:tr>",
                      all, {{"Wide", 0, 0, 1, 13}, {"Beyond", 2, 5, 1, 13}});
    }
    // Top's vertical merge continues into a cell that holds its own two-row table with its own
    // merge. Only Inner is checked, and its place is within the inner table.
    addWordTables(&cases, "merge over a nested table", 2,
                  "<w:tr>" + tc("Top", restart) + tc("Side") + "</w:tr>"
                  "<w:tr><w:tc><w:tcPr>" + cont + "</w:tcPr><w:tbl>" + grid(1) + "<w:tr>" + tc("Inner", restart)
                  + "</w:tr><w:tr>" + tc("", cont) + "</w:tr></w:tbl><w:p/></w:tc>" + tc("Down") + "</w:tr>",
                  words("Before Top Side Inner Down After"), {{"Inner", 0, 0, 2, 1}});
    // This case uses the lower-case w:vmerge element and a span of 1, so it is built apart from
    // addWordTables and has a wordml form only.
    cases.push_back({"wordml vertical merge", "wordml",
                     DocumentPackages::wordml(p("Before") + "<w:tbl>" + grid(2) + "<w:tr>" + tc("Left", "<w:vmerge w:val=\"restart\"/>")
                                              + tc("Right", span(1)) + "</w:tr><w:tr>" + tc("", "<w:vmerge/>") + tc("Below")
                                              + "</w:tr></w:tbl>" + p("After")),
                     words("Before Left Right Below After"), {{"Left", 0, 0, 2, 1}}});

    // ODF keeps one covered-table-cell for each grid position a span covers. Corner (2×2) is
    // followed by one in its row and two in the next.
    const QByteArray covered = "<table:covered-table-cell/>";
    cases.push_back({"odt row and column spans", "odt",
                     odtTable(3, "<table:table-header-rows><table:table-row>"
                                 + cell("Corner", "table:number-rows-spanned=\"2\" table:number-columns-spanned=\"2\"") + covered
                                 + cell("East") + "</table:table-row></table:table-header-rows>"
                                 "<table:table-row>" + covered + covered + cell("Middle") + "</table:table-row>"
                                 "<table:table-row>" + cell("Foot") + cell("Wide", "table:number-columns-spanned=\"2\"") + covered
                                 + "</table:table-row>"),
                     words("Before Corner East Middle Foot Wide After"),
                     {{"Corner", 0, 0, 2, 2}, {"Middle", 1, 2, 1, 1}, {"Wide", 2, 1, 1, 2}}});
    // Tall asks for nine rows of a two-row table, Broad for seven columns of two, and Clash then
    // starts where Tall already covers. The expected spans keep Broad's seven columns but cut Tall
    // to the two rows that exist; Clash is not checked.
    cases.push_back({"odt spans beyond the table and over each other", "odt",
                     odtTable(2, "<table:table-row>" + cell("Tall", "table:number-rows-spanned=\"9\"")
                                 + cell("Broad", "table:number-columns-spanned=\"7\"") + "</table:table-row>"
                                 "<table:table-row>" + cell("Clash", "table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\"")
                                 + "<table:covered-table-cell table:number-columns-repeated=\"3\"/>" + cell("Last") + "</table:table-row>"),
                     words("Before Tall Clash Broad Last After"), {{"Tall", 0, 0, 2, 1}, {"Broad", 0, 1, 1, 7}}});
    return cases;
}

} // namespace TableFixtures
