#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Small documents, each showing one thing real documents do, with the plain
// text the readers must make of it. The document tests read them; the
// readers' fuzz targets start from them.
namespace ContentFixtures {

struct Sample {
    const char *name;
    QString format;  // the file's extension
    QByteArray bytes;
    QString text;    // the plain text, lines joined with '\n'
};

// RTF in Chinese, Japanese, Korean, Thai and Cyrillic code pages, named by
// the document (\ansicpg) or by a font (\fcharset, \cpg).
std::vector<Sample> codePages();
// A footnote and an endnote, in each format that has them.
std::vector<Sample> notes();
// A text box inside a paragraph.
std::vector<Sample> textBoxes();
// Insertions, deletions and moves recorded as tracked changes.
std::vector<Sample> trackedChanges();
// Numbered (decimal, letters, roman) and bulleted lists.
std::vector<Sample> listLabels();
// Drop caps, page and column breaks inside a paragraph, nested RTF tables.
std::vector<Sample> paragraphDetails();

} // namespace ContentFixtures
