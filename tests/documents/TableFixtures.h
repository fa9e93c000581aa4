#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Tables whose cells span rows and columns in the ways real documents do
// (and some that no well-behaved writer makes), in each format that has
// merged cells. The document tests read them; the readers' fuzz targets
// start from them.
namespace TableFixtures {

struct MergedCell {
    QString word; // the text of the cell
    int row, column, rowSpan, columnSpan;
};

struct Case {
    QByteArray name;
    QString format;          // "docx", "odt" or "wordml"
    QByteArray bytes;
    QStringList words;       // the document's words, in reading order
    std::vector<MergedCell> cells; // where some cells must end up
};

std::vector<Case> mergedTables();

} // namespace TableFixtures
