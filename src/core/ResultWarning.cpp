/*
 * Builds the warning sentences a result can carry and passes them through log lines: logLine adds
 * the "Warning: " prefix and fromLogLine strips it. fromLogLine gives none for a line without the
 * prefix or with nothing after it.
 */
#include "core/ResultWarning.h"

namespace ResultWarning {

namespace {

QLatin1String prefix() { return QLatin1String("Warning: "); }

} // namespace

QString damagedSource(const QString &detail)
{
    return QStringLiteral("The source looks damaged: the result may be incomplete (") + detail + QStringLiteral(").");
}

QString firstPageOnly(qint64 pages)
{
    return QStringLiteral("Only the first of %1 pages was converted.").arg(pages);
}

QString svgPicturesLeftOut(qint64 count, const QString &engine)
{
    // A count of 1 gives the singular sentence; 3 gives "3 pictures stored only as SVG were left
    // out", followed by the engine part.
    const QString what = count == 1 ? QStringLiteral("A picture stored only as SVG was left out")
                                    : QStringLiteral("%1 pictures stored only as SVG were left out").arg(count);
    return what + QStringLiteral(": ") + engine + QStringLiteral(" does not draw such pictures.");
}

QString logLine(const QString &warning)
{
    return prefix() + warning;
}

std::optional<QString> fromLogLine(const QString &line)
{
    if (!line.startsWith(prefix()) || line.size() == prefix().size())
        return std::nullopt;
    return line.mid(prefix().size());
}

} // namespace ResultWarning
