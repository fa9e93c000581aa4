#include "converters/native/PdfFirstPage.h"

#include "core/ResultWarning.h"
#include "platform/pdf/PdfPageTree.h"

namespace PdfFirstPage {

void warnOfLaterPages(const QString &pdf, const StepContext &context)
{
    // The page tree the readers checked before drawing the first page.
    const PdfPageTree::Verdict tree = PdfPageTree::inspect(pdf, context.stopToken);
    if (tree.outcome == PdfPageTree::Verdict::Outcome::sound && tree.pageCount > 1)
        context.logLine(ResultWarning::logLine(ResultWarning::firstPageOnly(tree.pageCount)));
}

} // namespace PdfFirstPage
