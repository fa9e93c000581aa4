#include "converters/native/PdfTextPlan.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// A helper's start before it opens the document is a process loading Qt and
// PDFium: about the work of reading 16 ordinary pages here, and never less
// than on an idle machine. Counted in pages the estimate holds on a busy
// machine, where the start and the pages slow down alike.
constexpr double helperStartPages = 16;
constexpr double helperStartSecondsAtLeast = 0.06;
constexpr int helpersAtMost = 8;
// From this length on even a document of light pages keeps a helper busy
// for as long as its start took (three starts' worth of ordinary pages).
constexpr int planAheadPages = 48;

} // namespace

double PdfTextPlan::helperStartSeconds(double openSeconds, double pageSeconds)
{
    return std::max(helperStartSecondsAtLeast, helperStartPages * pageSeconds) + std::max(0.0, openSeconds);
}

QList<PdfTextPlan::Run> PdfTextPlan::split(int first, int end, double pageSeconds, double helperStartSeconds,
                                           int cores)
{
    const int pages = std::max(0, end - first);
    const double page = std::max(pageSeconds, 1e-9);
    const double start = std::max(helperStartSeconds, 0.0);
    // With h helpers all readers end together at T when this process reads
    // T / page pages and each helper (T - start) / page: T = (pages·page +
    // h·start) / (h + 1). Each further helper saves less; it is started
    // only while it saves a quarter of a start at least, for the work it
    // takes from others on a shared machine.
    int best = 0;
    double bestSeconds = pages * page;
    const int most = std::clamp(std::min(cores - 1, helpersAtMost), 0, helpersAtMost);
    for (int helpers = 1; helpers <= most; ++helpers) {
        const double seconds = (pages * page + helpers * start) / (helpers + 1);
        // Every helper must get a whole page at least.
        if (seconds - start < page || bestSeconds - seconds < start / 4)
            break;
        best = helpers;
        bestSeconds = seconds;
    }
    QList<Run> runs;
    if (best == 0) {
        runs.append(Run{first, end});
        return runs;
    }
    const int own = std::clamp(int(std::lround(bestSeconds / page)), 1, pages - best);
    runs.append(Run{first, first + own});
    const int rest = pages - own;
    for (int k = 0; k < best; ++k)
        runs.append(Run{first + own + int(qint64(rest) * k / best), first + own + int(qint64(rest) * (k + 1) / best)});
    return runs;
}

bool PdfTextPlan::planAhead(int pageCount)
{
    return pageCount >= planAheadPages;
}

QList<PdfTextPlan::Run> PdfTextPlan::splitAhead(int pageCount, int cores)
{
    // Counted in ordinary pages: one page is 1, a helper's start as many
    // pages as `helperStartSeconds` reckons for them.
    return split(0, pageCount, 1.0, helperStartPages, cores);
}

int PdfTextPlan::cores()
{
    return std::max(1, QThread::idealThreadCount());
}
