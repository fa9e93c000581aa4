#pragma once

#include <QString>
#include <QStringList>

// Assembles page pictures into a PDF, one page per picture in list order,
// each page the size of its picture. Files that give no picture are skipped.
namespace ComicPdf {

// Writes the PDF to `output` in one piece (replacing what is there) and
// returns the number of pages. With no page, nothing is written and 0 is
// returned. Throws ConversionFailure when the PDF cannot be written and
// PlatformError when an old output cannot be removed.
int write(const QStringList &pictures, const QString &output);

} // namespace ComicPdf
