#pragma once

#include <QString>

#include <optional>

// A result that was made but may not be what the user expects: made from a
// source that looks damaged, or from part of the source only. The step
// finishes and says so in one line of the log, which the run also shows on
// the file's row.
namespace ResultWarning {

// "The source looks damaged: the result may be incomplete (DETAIL)." DETAIL:
// what the engine or decoder said of it.
QString damagedSource(const QString &detail);

// "Only the first of PAGES pages was converted.": a document of several
// pages became one picture.
QString firstPageOnly(qint64 pages);

// "A picture stored only as SVG was left out: ENGINE does not draw such
// pictures." (or "COUNT pictures … were left out"): a document whose
// pictures the engine that made the result cannot draw.
QString svgPicturesLeftOut(qint64 count, const QString &engine);

// The log line that carries `warning`.
QString logLine(const QString &warning);

// The warning a log line carries, if it is such a line.
std::optional<QString> fromLogLine(const QString &line);

} // namespace ResultWarning
