#pragma once

#include <QString>
#include <QStringList>

#include <stop_token>

// Assembles page pictures into a PDF, one page per picture in list order,
// each page the size of its picture. Files that give no picture are skipped.
namespace ComicPdf {

// Writes the PDF to `output` in one piece (replacing what is there) and
// returns the number of pages. With no page, nothing is written and 0 is
// returned. Throws ConversionFailure when the PDF cannot be written,
// PlatformError when an old output cannot be removed, and CancellationError,
// writing nothing, once `stopToken` fires (it is asked before each page).
int write(const QStringList &pictures, const QString &output, std::stop_token stopToken = {});

} // namespace ComicPdf
