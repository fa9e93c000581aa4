#pragma once

#include <QFont>
#include <QPalette>

class QTextDocument;

// What a document read here shows where it says nothing itself, the same in
// every program that reads it: text in the general sans-serif font at
// 12 points (16 CSS pixels, as a browser shows a page without a style), and
// Qt's standard light colours. Never the application's font or palette: a
// window may set a font sized in pixels (13 px is under a point on a
// 1200-dpi PDF page) and colours of its own, which a QTextDocument would
// otherwise take as its defaults.
namespace DocumentDefaults {

// The general sans-serif font ("Sans Serif", as the system resolves it) at
// 12 points.
QFont font();

// The colours text is drawn with: black text, blue links, grey rules.
QPalette palette();

// Gives `document` the default font, and links of HTML read into it the
// palette's link colour where the page gives them none.
void apply(QTextDocument &document);

} // namespace DocumentDefaults
