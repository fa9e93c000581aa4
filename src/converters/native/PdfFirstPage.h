#pragma once

#include "core/StepContext.h"

#include <QString>

// A PDF made into a picture format that holds one picture gives its first
// page, on every route (the sips stand-in, ImageMagick's first frame, the
// icon writer).
namespace PdfFirstPage {

// Says in the log, as a result warning the file's row shows too, that only
// the first page of `pdf` was converted, when it has more than one. Says
// nothing of a document whose pages cannot be counted.
void warnOfLaterPages(const QString &pdf, const StepContext &context);

} // namespace PdfFirstPage
